#pragma once
// Small real media files the studios hand out: a flat-coloured PNG picture and a short WAV tone,
// so the page has something it can show and play.
#include <string>

namespace korvi_api::handlers {

// A w by h PNG of one colour (0xRRGGBB), with a lighter band so frames tell apart.
std::string tiny_png(int w, int h, unsigned rgb);

// A mono 8 kHz WAV tone of the given length.
std::string tiny_wav(double seconds, double hz);

}  // namespace korvi_api::handlers
