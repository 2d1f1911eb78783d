#pragma once
// The shell's tray glyph, compiled into the binary: a ring around a "K", black on transparent.
// The bytes come from an assembly file that tray.cmake generates with .incbin, so this header
// needs the korvi_tray library linked.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" {
extern const std::uint8_t korvi_tray_icon_png_begin[];
extern const std::uint8_t korvi_tray_icon_png_end[];
extern const char korvi_tray_icon_svg_begin[];
extern const char korvi_tray_icon_svg_end[];
extern const std::uint8_t korvi_app_icon_png_begin[];
extern const std::uint8_t korvi_app_icon_png_end[];
}

namespace korvi::fw {

// The 44 x 44 RGBA PNG.
inline std::span<const std::uint8_t> tray_icon_png() { return {korvi_tray_icon_png_begin, korvi_tray_icon_png_end}; }

// The same glyph as SVG, for hosts that recolour "-symbolic" icons to suit a light or dark panel.
inline std::string_view tray_icon_symbolic_svg() {
  return {korvi_tray_icon_svg_begin, static_cast<std::size_t>(korvi_tray_icon_svg_end - korvi_tray_icon_svg_begin)};
}

// The application icon: the same glyph, light on a dark rounded square, 256 x 256 PNG. The
// windows and the desktop entry show it.
inline std::span<const std::uint8_t> app_icon_png() { return {korvi_app_icon_png_begin, korvi_app_icon_png_end}; }

}  // namespace korvi::fw
