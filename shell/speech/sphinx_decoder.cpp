/*
 * Implements the decoder interface over PocketSphinx and loads its English model from disk. The
 * factory checks the model's files, then hands settings and recogniser to one object that frees
 * both. Between begin() and finish() open_ is set, and audio outside that span is dropped.
 */
#include "sphinx_decoder.hpp"

#include <pocketsphinx.h>

#include <filesystem>

namespace korvi::speech {

namespace {

class SphinxDecoder : public Decoder {
 public:
  SphinxDecoder(cmd_ln_t* config, ps_decoder_t* ps) : config_(config), ps_(ps) {}
  ~SphinxDecoder() override {
    if (open_) ps_end_utt(ps_);
    ps_free(ps_);
    cmd_ln_free_r(config_);
  }

  void begin() override {
    // An aborted session leaves its utterance open, and a reused decoder must close it before
    // starting another.
    if (open_) ps_end_utt(ps_);
    open_ = ps_start_utt(ps_) == 0;
  }
  void feed(std::span<const std::int16_t> pcm) override {
    // The two flags ask for the search to run now and say that this block is only part of the
    // utterance.
    if (open_) ps_process_raw(ps_, pcm.data(), pcm.size(), FALSE, FALSE);
  }
  bool in_speech() const override { return open_ && ps_get_in_speech(ps_); }
  std::string partial() override { return hypothesis(); }
  std::string finish() override {
    if (!open_) return {};
    ps_end_utt(ps_);
    open_ = false;
    return hypothesis();
  }

 private:
  std::string hypothesis() {
    int32 score = 0;
    const char* h = ps_get_hyp(ps_, &score);
    // No hypothesis comes back as null; the empty string tells the session there were no words.
    return h ? h : "";
  }

  cmd_ln_t* config_;
  ps_decoder_t* ps_;
  bool open_ = false;
};

}  // namespace

std::string default_model_dir() { return KORVI_SPEECH_MODEL_DIR; }

fw::result<std::unique_ptr<Decoder>> make_sphinx_decoder(const std::string& model_dir) {
  namespace fs = std::filesystem;
  const fs::path dir = model_dir;
  const fs::path hmm = dir / "en-us", lm = dir / "en-us.lm.bin", dict = dir / "cmudict-en-us.dict";
  std::error_code ec;
  for (const auto& p : {hmm, lm, dict})
    if (!fs::exists(p, ec)) return fw::error{"the speech model is not installed (" + p.string() + " is missing)"};
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                 dict.c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
  if (!config) return fw::error{"the speech model's settings were refused"};
  ps_decoder_t* ps = ps_init(config);
  if (!ps) {
    // No decoder object owns the settings yet, so they are freed here.
    cmd_ln_free_r(config);
    return fw::error{"the speech model could not be loaded"};
  }
  return std::unique_ptr<Decoder>(new SphinxDecoder(config, ps));
}

}  // namespace korvi::speech
