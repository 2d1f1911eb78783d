#pragma once
// The page's speech-recognition object is answered by an on-device recogniser in this process.
// This file holds the portable part: the decoder interface and one recognition session, which
// turns decoder state into the ordered events the page dispatches (speech start, interim and
// final results, errors, end). No audio or text leaves the process.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../framework/app.hpp"

namespace korvi::speech {

// One utterance-at-a-time recogniser over 16 kHz mono signed 16-bit audio. Not thread-safe:
// a session uses its decoder from one job at a time.
class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual void begin() = 0;                                  // starts a new utterance
  virtual void feed(std::span<const std::int16_t> pcm) = 0;  // audio of the current utterance
  virtual bool in_speech() const = 0;                        // voice is heard right now
  virtual std::string partial() = 0;                         // best text so far
  virtual std::string finish() = 0;                          // ends the utterance: its final text
};

constexpr int kSampleRate = 16000;

struct Event {
  enum class Kind { speechstart, result, speechend, error, end };
  Kind kind;
  std::string text;  // result: transcript; error: the error word
  int index = 0;     // result: position in the page's result list
  bool final = false;
};
using Events = std::vector<Event>;

fw::json to_json(const Events& events);

struct Options {
  bool continuous = false;
  bool interim_results = false;
  // Without any words recognised for this long the session ends with "no-speech".
  int no_speech_ms = 8000;
};

// One start..end of the page's recognition object. Each call returns the events it caused, in
// order; after the end every call returns nothing.
class Session {
 public:
  Session(Options opts, std::unique_ptr<Decoder> decoder);

  Events feed(std::span<const std::int16_t> pcm);
  // Ends listening: the words heard so far become a final result.
  Events stop();
  // Ends listening at once: no result, the error "aborted".
  Events abort();
  // Ends with an error word of the caller's (the decoder could not be made, the audio broke).
  Events fail(const std::string& error);

  bool ended() const { return ended_; }
  // Hands the decoder back for reuse once the session has ended.
  std::unique_ptr<Decoder> release_decoder();

 private:
  // The current utterance becomes a final result; false when it gave no words.
  bool settle(Events& out);
  void end(Events& out);

  Options opts_;
  std::unique_ptr<Decoder> decoder_;
  bool ended_ = false;
  bool heard_ = false;         // voice at any time in this session
  bool words_ = false;         // any words recognised in this session
  bool in_utterance_ = false;  // voice since the last final result
  std::int64_t samples_ = 0;
  std::string last_partial_;
  int index_ = 0;
};

// Languages the on-device model understands: English, or none given.
bool language_supported(const std::string& lang);

// The audio of one page message: Base64 of 16 kHz mono signed 16-bit little-endian samples.
// Empty on malformed input (bad Base64, an odd byte count).
std::vector<std::int16_t> decode_pcm(const std::string& base64);

}  // namespace korvi::speech
