// PNG written with stored (uncompressed) deflate blocks, so no compressor is needed; the picture
// stays tiny anyway.
#include "agent/studios/studio_media.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvi_api::handlers {

namespace {

// The CRC-32 that PNG asks for, one bit at a time. 0u - (c & 1u) is all ones when the low bit is
// set and zero otherwise, so the polynomial is applied without a branch.
uint32_t crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

void be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

void le(std::string& out, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// `type` must have four characters. The length counts the data alone, while the checksum covers
// type and data.
void chunk(std::string& png, const char* type, const std::string& data) {
  be32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  be32(png, crc32(body));
}

}  // namespace

std::string tiny_png(int w, int h, unsigned rgb) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back('\0');  // no filter
    // At height 32 the band is rows 10 to 15, with each channel moved halfway to 255: 0x30 becomes
    // 151.
    bool band = y >= h / 3 && y < h / 2;
    for (int x = 0; x < w; ++x) {
      for (int s = 16; s >= 0; s -= 8) {
        unsigned v = (rgb >> s) & 0xFF;
        raw.push_back(static_cast<char>(band ? (v + 255) / 2 : v));
      }
    }
  }
  std::string z = "\x78\x01";
  // A stored block holds at most 65535 bytes, as its length has 16 bits. The at == 0 test gives
  // empty input one final block too.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool last = at + n >= raw.size();
    z.push_back(static_cast<char>(last ? 1 : 0));
    le(z, static_cast<uint32_t>(n), 2);
    le(z, static_cast<uint32_t>(~n & 0xFFFF), 2);
    z += raw.substr(at, n);
    at += n;
    if (last) break;
  }
  // Adler-32 of the unpacked bytes, which closes the zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);
  std::string ihdr;
  be32(ihdr, static_cast<uint32_t>(w));
  be32(ihdr, static_cast<uint32_t>(h));
  // The length is given because the bytes hold zeros, which would otherwise end the string early.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

std::string tiny_wav(double seconds, double hz) {
  const uint32_t rate = 8000;
  // At least 0.1 seconds, or 800 samples, even for a zero or negative length. One byte per sample
  // makes the byte rate equal the sample rate and the data size equal the sample count.
  const uint32_t samples = static_cast<uint32_t>(std::max(0.1, seconds) * rate);
  std::string wav = "RIFF";
  le(wav, 36 + samples, 4);
  wav += "WAVEfmt ";
  le(wav, 16, 4);
  le(wav, 1, 2);  // PCM
  le(wav, 1, 2);  // mono
  le(wav, rate, 4);
  le(wav, rate, 4);
  le(wav, 1, 2);
  le(wav, 8, 2);
  wav += "data";
  le(wav, samples, 4);
  for (uint32_t i = 0; i < samples; ++i)
    // An 8-bit sample is unsigned: 128 is silence, and the top half does not fit a signed char.
    wav.push_back(static_cast<char>(static_cast<unsigned char>(std::lround(128 + 40 * std::sin(2 * M_PI * hz * i / rate)))));
  return wav;
}

}  // namespace korvi_api::handlers
