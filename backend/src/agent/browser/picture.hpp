/*
 * Turns rectangles painted on an in-memory canvas into text that fits a JSON field. A caller makes
 * a Canvas, paints it with fill(), passes it to png_bytes() and the result to base64(). The
 * helpers in picture_detail write the PNG framing: big-endian numbers, and chunks with their
 * checksum. Nothing is compressed, so the output size depends on the canvas size alone.
 */
#pragma once
// Small pictures the stand-in draws for live browser views: an RGB canvas written out as an
// uncompressed PNG, Base64 for JSON fields.
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvi_api::handlers {

struct Canvas {
  int w, h;
  std::vector<uint8_t> rgb;
  Canvas(int width, int height) : w(width), h(height), rgb(static_cast<size_t>(width) * height * 3, 255) {}
  // Covers x0 up to but not including x1, and likewise for y. Parts outside the canvas are
  // clipped, and an empty or reversed range paints nothing. `color` is 0xRRGGBB.
  void fill(int x0, int y0, int x1, int y1, uint32_t color) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        size_t i = (static_cast<size_t>(y) * w + x) * 3;
        rgb[i] = (color >> 16) & 0xff;
        rgb[i + 1] = (color >> 8) & 0xff;
        rgb[i + 2] = color & 0xff;
      }
  }
};

namespace picture_detail {

inline uint32_t crc32(const std::string& bytes, size_t from) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (size_t i = from; i < bytes.size(); ++i) c = table[(c ^ static_cast<uint8_t>(bytes[i])) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

inline void be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}

inline void chunk(std::string& out, const char* type, const std::string& data) {
  be32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length, because a PNG chunk's CRC covers the type and data but not the length.
  size_t start = out.size();
  out += type;
  out += data;
  be32(out, crc32(out, start));
}

}  // namespace picture_detail

// The canvas as PNG bytes; the image data is stored without compression, which keeps the writer tiny.
inline std::string png_bytes(const Canvas& c) {
  using namespace picture_detail;
  std::string raw;
  raw.reserve(c.rgb.size() + c.h);
  for (int y = 0; y < c.h; ++y) {
    // Each PNG row starts with a filter byte; 0 means the pixels follow unchanged.
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(&c.rgb[static_cast<size_t>(y) * c.w * 3]), static_cast<size_t>(c.w) * 3);
  }
  std::string z = "\x78\x01";
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    // A stored block holds at most 65535 bytes: a 200 by 125 canvas gives 75125, split into 65535
    // and 9590.
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xff));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xff));
    z.push_back(static_cast<char>((~n >> 8) & 0xff));
    z.append(raw, pos, n);
    pos += n;
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (char ch : raw) {
    // The checksum (Adler-32) runs over the raw rows, not the blocks. Without the cast, bytes
    // above 127 could count as negative.
    a = (a + static_cast<uint8_t>(ch)) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);
  std::string ihdr;
  be32(ihdr, static_cast<uint32_t>(c.w));
  be32(ihdr, static_cast<uint32_t>(c.h));
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

inline std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace korvi_api::handlers
