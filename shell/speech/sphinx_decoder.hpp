#pragma once
// The on-device decoder: pocketsphinx with the English model installed by the system.
#include "../framework/result.hpp"
#include "recognition.hpp"

namespace korvi::speech {

// Loads the acoustic model, dictionary and language model from `model_dir` (about a second of
// work: call it on the pool). Fails when the model is not installed.
fw::result<std::unique_ptr<Decoder>> make_sphinx_decoder(const std::string& model_dir);

// Where the system's English model lives.
std::string default_model_dir();

}  // namespace korvi::speech
