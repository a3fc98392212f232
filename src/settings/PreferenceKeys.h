/*
 * Names the entries of the JSON object that PreferenceStore holds in memory and writes to disk, so
 * that everything touching a value shares one spelling.
 */
#pragma once

// The keys of the preference store. Their names are part of the stored data: never rename one.
namespace calvane::prefkeys {

inline constexpr char alias[] = "alias";
// A stored number outside 1..65535, such as 70000, reads back as 41283.
inline constexpr char port[] = "port";
inline constexpr char multicastScan[] = "multicast_scan";
inline constexpr char mdnsScan[] = "mdns_scan";
inline constexpr char multicastGroup[] = "multicast_group";
// Clearing the setting removes this key, so absence itself means that no port was chosen.
inline constexpr char multicastPort[] = "multicast_port";
inline constexpr char fullNetScan[] = "full_net_scan";
inline constexpr char scanIpRange[] = "scan_ip_range";
inline constexpr char themeMode[] = "theme_mode";
inline constexpr char primaryColor[] = "primary_color";
inline constexpr char locale[] = "locale";
inline constexpr char captureMode[] = "capture_mode";
inline constexpr char galleryZoom[] = "gallery_zoom";
inline constexpr char autostart[] = "autostart";
inline constexpr char closeToTray[] = "close_to_tray";
inline constexpr char saveRemoteCaptures[] = "save_remote_captures";
inline constexpr char previewCaptures[] = "preview_captures";
inline constexpr char includeCursor[] = "include_cursor";
inline constexpr char hideUnpaired[] = "hide_unpaired";
inline constexpr char blockUnpaired[] = "block_unpaired";
// A bit mask: 5 (binary 101) hides the device types with index 0 and 2.
inline constexpr char hideDeviceTypes[] = "hide_device_types";
inline constexpr char welcomeCompleted[] = "welcome_completed";
inline constexpr char version[] = "version";
inline constexpr char windowDimensions[] = "window_dimensions";
// This and the next three keys hold window bounds in the form older versions wrote, so existing
// files may still contain them.
inline constexpr char windowPosX[] = "window_pos_x";
inline constexpr char windowPosY[] = "window_pos_y";
inline constexpr char windowWidth[] = "window_width";
inline constexpr char windowHeight[] = "window_height";
// The security context needs this key and the next two together; reading it throws if one is
// absent.
inline constexpr char privateKey[] = "key";
inline constexpr char certificate[] = "cert";
inline constexpr char fingerprint[] = "fingerprint";
inline constexpr char devices[] = "devices";
// The list now lives in its own journal; under this key the preference file holds only an older
// version's list.
inline constexpr char galleryItems[] = "gallery_items";
// The token of the single-instance show route (absent: kDefaultShowToken).
inline constexpr char showToken[] = "show_token";

}  // namespace calvane::prefkeys
