// Writes the reference colour tables that tests/platform/ColorScheme*Test.cpp compares our own colour
// model against. Usage: node --import ./register-hooks.mjs generate.mjs <output folder>
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  DynamicScheme, Hct, MaterialDynamicColors, SchemeTonalSpot, TonalPalette, Variant, ViewingConditions,
  sanitizeDegreesDouble,
} from '@material/material-color-utilities';

const outputDir = process.argv[2];
if (!outputDir) throw new Error('usage: generate.mjs <output folder>');

const hex = (argb) => (argb >>> 0).toString(16).padStart(8, '0');

const seeds = [
  0xffb8aa2e, // the application's default seed
  0xffff0000, 0xff00ff00, 0xff0000ff, // pure red, green, blue
  0xff808080, 0xff000000, 0xffffffff, // greys: the primary loses its chroma
  0xff001f3f, // dark navy
  0xffffeb3b, // yellow: the hue the sRGB gamut squeezes most
  0xff0078d4, // a typical system accent
  0xff6750a4, // Material's baseline purple
];

// Our role name -> the reference's role name where the two differ.
const referenceNames = { onInverseSurface: 'inverseOnSurface' };
const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'primaryFixed', 'primaryFixedDim',
  'onPrimaryFixed', 'onPrimaryFixedVariant', 'inversePrimary', 'surfaceTint',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer', 'secondaryFixed', 'secondaryFixedDim',
  'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer', 'tertiaryFixed', 'tertiaryFixedDim',
  'onTertiaryFixed', 'onTertiaryFixedVariant',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceDim', 'surfaceBright', 'surfaceContainerLowest', 'surfaceContainerLow',
  'surfaceContainer', 'surfaceContainerHigh', 'surfaceContainerHighest', 'surfaceVariant', 'onSurfaceVariant',
  'background', 'onBackground', 'inverseSurface', 'onInverseSurface', 'outline', 'outlineVariant', 'shadow', 'scrim',
];

const dynamicColors = new MaterialDynamicColors();
const roleTones = { light: {}, dark: {} };

function describe(scheme, seed, variant) {
  const brightness = scheme.isDark ? 'dark' : 'light';
  const entry = { seed: hex(seed), variant, brightness, palettes: {}, roles: {} };
  for (const name of ['primary', 'secondary', 'tertiary', 'neutral', 'neutralVariant', 'error']) {
    const palette = scheme[`${name}Palette`];
    entry.palettes[name] = { hue: palette.hue, chroma: palette.chroma };
  }
  for (const role of roles) {
    const name = referenceNames[role] ?? role;
    entry.roles[role] = hex(scheme[name]);
    // Every scheme here must take the same standard tone per role: the fixture keeps them once.
    const tone = Math.round(dynamicColors[name]().getTone(scheme) * 1e6) / 1e6;
    roleTones[brightness][role] ??= tone;
    if (roleTones[brightness][role] !== tone) throw new Error(`${role} of ${hex(seed)} takes tone ${tone}`);
  }
  return entry;
}

// The application's scheme: the seed is the only key colour, both neutral keys are white.
function keyColorScheme(seed, isDark) {
  const source = Hct.fromInt(seed);
  const white = Hct.fromInt(0xffffffff);
  const r = (seed >>> 16) & 0xff, g = (seed >>> 8) & 0xff, b = seed & 0xff;
  const grey = r === g && g === b;
  return new DynamicScheme({
    sourceColorHct: source, variant: Variant.TONAL_SPOT, contrastLevel: 0, isDark,
    primaryPalette: TonalPalette.fromHueAndChroma(source.hue, grey ? 0 : 36),
    secondaryPalette: TonalPalette.fromHueAndChroma(source.hue, 16),
    tertiaryPalette: TonalPalette.fromHueAndChroma(sanitizeDegreesDouble(source.hue + 60), 24),
    neutralPalette: TonalPalette.fromHueAndChroma(white.hue, 0),
    neutralVariantPalette: TonalPalette.fromHueAndChroma(white.hue, 0),
  });
}

const schemes = [];
for (const seed of seeds) {
  for (const isDark of [false, true]) {
    schemes.push(describe(keyColorScheme(seed, isDark), seed, 'keyColors'));
    schemes.push(describe(new SchemeTonalSpot(Hct.fromInt(seed), isDark, 0), seed, 'tonalSpot'));
  }
}

// Palettes over the colour wheel at the tones the roles use and a few more. Tone 99 only for the
// yellow hues, whose palettes treat it specially; elsewhere it lies in the sliver of the gamut just
// below white where no hue is reliably reachable.
const tones = [0, 4, 5, 6, 10, 12, 15, 17, 20, 22, 24, 25, 30, 35, 40, 50, 60, 70, 80, 87, 90, 92, 94, 95, 96, 98, 100];
const palettes = [];
for (let hue = 0; hue < 360; hue += 15) {
  for (const chroma of [6, 16, 36, 84, 120]) {
    const palette = TonalPalette.fromHueAndChroma(hue, chroma);
    const entry = { hue, chroma, tones: {} };
    const wanted = hue >= 105 && hue < 125 ? [...tones, 99].sort((a, b) => a - b) : tones;
    for (const tone of wanted) entry.tones[tone] = hex(palette.tone(tone));
    palettes.push(entry);
  }
}

// Forward conversions and the standard viewing conditions, compared with a tolerance.
const hct = [...seeds, 0xff4285f4, 0xffe91e63, 0xff00bcd4, 0xff3f51b5, 0xff010203].map((argb) => {
  const c = Hct.fromInt(argb);
  return { argb: hex(argb), hue: c.hue, chroma: c.chroma, tone: c.tone };
});
const vc = ViewingConditions.DEFAULT;
const viewingConditions = {
  n: vc.n, aw: vc.aw, nbb: vc.nbb, ncb: vc.ncb, c: vc.c, nc: vc.nc, rgbD: vc.rgbD, fl: vc.fl, flRoot: vc.fLRoot, z: vc.z,
};

// One entry of each list per line: small diffs when the reference changes, and still readable.
const format = (value) => `{\n${Object.entries(value).map(([key, item]) => Array.isArray(item)
  ? ` "${key}": [\n${item.map((entry) => `  ${JSON.stringify(entry)}`).join(',\n')}\n ]`
  : ` "${key}": ${JSON.stringify(item)}`).join(',\n')}\n}\n`;
const write = (name, value) => writeFileSync(join(outputDir, name), format(value));
write('schemes.json', { reference: '@material/material-color-utilities 0.4.0', tones: roleTones, schemes });
write('palettes.json', { reference: '@material/material-color-utilities 0.4.0', palettes, hct, viewingConditions });
console.log(`wrote ${schemes.length} schemes and ${palettes.length} palettes to ${outputDir}`);
