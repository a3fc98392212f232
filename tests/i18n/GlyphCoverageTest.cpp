#include <QDir>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Every text value of a catalog file, plural forms included.
void collectTexts(const QJsonValue& value, const QString& key, QList<QPair<QString, QString>>& out) {
  if (value.isString()) {
    out.append({key, value.toString()});
  } else if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) collectTexts(it.value(), key + '.' + it.key(), out);
  }
}

// The characters of a text that the fonts the interface uses (the application font and whatever the
// font system falls back to) have no glyph for. Control and space characters draw nothing anyway.
QString missingCharacters(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  bool anyMissing = false;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (quint32 glyph : run.glyphIndexes()) anyMissing = anyMissing || glyph == 0;
  }
  if (!anyMissing) return {};
  // Which characters: ask each one on its own, so the message names them.
  QString missing;
  for (const QChar c : text) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
    if (c.isSurrogate()) continue;
    QTextLayout single(QString(c), font);
    single.beginLayout();
    single.createLine();
    single.endLayout();
    for (const QGlyphRun& run : single.glyphRuns()) {
      for (quint32 glyph : run.glyphIndexes())
        if (glyph == 0 && !missing.contains(c)) missing += c;
    }
  }
  return missing.isEmpty() ? QStringLiteral("?") : missing;
}

// Japanese, Korean and both Chinese once showed empty boxes: no font on the machine drew them.
TEST(GlyphCoverage, EveryTextOfEveryLanguageHasGlyphsInTheInterfaceFonts) {
  const QDir folder(QStringLiteral(CALVANE_SOURCE_DIR "/assets/i18n"));
  const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
  ASSERT_GE(files.size(), 22);
  const QFont font = QGuiApplication::font();
  int checked = 0;
  for (const QString& name : files) {
    if (name == QLatin1String("sections.json")) continue;
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QList<QPair<QString, QString>> texts;
    collectTexts(QJsonDocument::fromJson(file.readAll()).object(), QString(), texts);
    ASSERT_FALSE(texts.isEmpty()) << name.toStdString();
    QStringList failures;
    for (const auto& [key, text] : texts) {
      const QString missing = missingCharacters(text, font);
      if (!missing.isEmpty()) failures << key + QStringLiteral(" [") + missing.left(12) + ']';
      ++checked;
    }
    EXPECT_TRUE(failures.isEmpty()) << name.toStdString() << ": " << failures.size() << " texts with missing glyphs, e.g. "
                                    << failures.mid(0, 5).join(QStringLiteral(", ")).toStdString();
  }
  EXPECT_GT(checked, 22 * 150);
}

}  // namespace
