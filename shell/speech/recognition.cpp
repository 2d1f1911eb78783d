/*
 * Turns the decoder's state after each block of audio into one session's ordered events, and
 * converts between these types and the page's JSON and Base64. feed() opens an utterance when
 * voice appears, and settle() closes it into a final result. Every ending goes through end(),
 * which sets ended_; after that, further calls add no events.
 */
#include "recognition.hpp"

#include <glib.h>

#include <cctype>

namespace korvi::speech {

fw::json to_json(const Events& events) {
  fw::json out = fw::json::array();
  for (const auto& e : events) {
    switch (e.kind) {
      case Event::Kind::speechstart:
        out.push_back({{"type", "speechstart"}});
        break;
      case Event::Kind::speechend:
        out.push_back({{"type", "speechend"}});
        break;
      case Event::Kind::result:
        out.push_back({{"type", "result"}, {"index", e.index}, {"text", e.text}, {"final", e.final}});
        break;
      case Event::Kind::error:
        out.push_back({{"type", "error"}, {"error", e.text}});
        break;
      case Event::Kind::end:
        out.push_back({{"type", "end"}});
        break;
    }
  }
  return out;
}

// A null decoder is accepted so that a session can exist just to report its error through fail().
Session::Session(Options opts, std::unique_ptr<Decoder> decoder) : opts_(opts), decoder_(std::move(decoder)) {
  if (decoder_) decoder_->begin();
}

Events Session::feed(std::span<const std::int16_t> pcm) {
  Events out;
  if (ended_ || !decoder_ || pcm.empty()) return out;
  samples_ += std::int64_t(pcm.size());
  decoder_->feed(pcm);
  const bool speech = decoder_->in_speech();
  if (speech && !in_utterance_) {
    in_utterance_ = true;
    // Sent once per session: heard_ stays set through later utterances.
    if (!heard_) out.push_back({Event::Kind::speechstart, {}});
    heard_ = true;
  }
  if (in_utterance_) {
    std::string p = decoder_->partial();
    if (!p.empty()) words_ = true;
    // An interim result uses the index its final result will take, so the page overwrites it in
    // place; unchanged text is not sent again.
    if (opts_.interim_results && !p.empty() && p != last_partial_) {
      last_partial_ = p;
      out.push_back({Event::Kind::result, p, index_, false});
    }
    if (!speech) {
      // The voice has stopped: what it said is settled. A sound that gave no words (a cough,
      // a door) does not end a single-shot session; the page keeps listening for real words.
      const bool said = settle(out);
      if (said && !opts_.continuous) {
        out.push_back({Event::Kind::speechend, {}});
        end(out);
        return out;
      }
      // settle() finished the utterance, so a new one must be open before the next block arrives.
      decoder_->begin();
    }
  }
  // Time is counted in audio received, not by the clock: at 16 kHz, 128000 samples make the
  // default 8000 ms. Even partial text sets words_, which rules this ending out for the rest of
  // the session.
  if (!words_ && samples_ * 1000 / kSampleRate >= opts_.no_speech_ms) {
    out.push_back({Event::Kind::error, "no-speech"});
    end(out);
  }
  return out;
}

Events Session::stop() {
  Events out;
  if (ended_) return out;
  if (decoder_) settle(out);
  if (heard_) out.push_back({Event::Kind::speechend, {}});
  end(out);
  return out;
}

Events Session::abort() { return fail("aborted"); }

Events Session::fail(const std::string& error) {
  Events out;
  if (ended_) return out;
  out.push_back({Event::Kind::error, error});
  end(out);
  return out;
}

std::unique_ptr<Decoder> Session::release_decoder() {
  if (!ended_) return nullptr;
  return std::move(decoder_);
}

bool Session::settle(Events& out) {
  std::string text = decoder_->finish();
  in_utterance_ = false;
  last_partial_.clear();
  if (text.empty()) return false;
  words_ = true;
  // The index advances only when there is text, so the page's result list gets no gaps.
  out.push_back({Event::Kind::result, std::move(text), index_++, true});
  return true;
}

void Session::end(Events& out) {
  ended_ = true;
  out.push_back({Event::Kind::end, {}});
}

bool language_supported(const std::string& lang) {
  if (lang.empty()) return true;
  std::string primary;
  for (char c : lang) {
    // Region and encoding are cut off: "en_GB.UTF-8" gives "en", "C.UTF-8" gives "c".
    if (c == '-' || c == '_' || c == '.' || c == '@') break;
    primary += char(std::tolower(static_cast<unsigned char>(c)));
  }
  // A desktop running in the C or POSIX locale names no language at all; the page then passes that
  // name on, and it must not turn every built-in turn into a refusal.
  return primary == "en" || primary == "c" || primary == "posix";
}

std::vector<std::int16_t> decode_pcm(const std::string& base64) {
  std::vector<std::int16_t> out;
  if (base64.empty()) return out;
  // GLib's decoder skips foreign characters instead of failing, so they are refused here.
  for (char c : base64)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return out;
  gsize len = 0;
  guchar* bytes = g_base64_decode(base64.c_str(), &len);
  if (len % 2 == 0) {
    out.resize(len / 2);
    // Low byte first whatever the host's order: 0x34, 0x12 become 0x1234.
    for (gsize i = 0; i < len / 2; ++i)
      out[i] = std::int16_t(std::uint16_t(bytes[2 * i]) | (std::uint16_t(bytes[2 * i + 1]) << 8));
  }
  g_free(bytes);
  return out;
}

}  // namespace korvi::speech
