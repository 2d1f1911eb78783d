#pragma once
// Korvi's voice on this computer: speech made with espeak-ng and listening done with pocketsphinx,
// each on its own worker thread so the server's main loop never waits for either. Results come
// back to the server's main context in the order they were made.
#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http.hpp"

namespace korvi_api {

constexpr int kSpeechRate = 24000;  // what the page plays: s16le mono
constexpr int kListenRate = 16000;  // what the page sends: s16le mono

// One thread running queued jobs in order.
class Worker {
 public:
  Worker();
  ~Worker();  // runs what is queued, then joins
  void post(std::function<void()> job);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// Runs fn on ctx (the server's main context) from any thread.
void run_on(GMainContext* ctx, std::function<void()> fn);

// Linear-interpolation resampler for a stream cut into blocks. Positions are kept as whole
// sample counts, so the output is the same however the input is cut.
class Resampler {
 public:
  Resampler(int from_rate, int to_rate) : from_(from_rate), to_(to_rate) {}
  // Appends the converted samples to out as s16le bytes.
  void push(const int16_t* in, size_t n, std::string& out);

 private:
  int64_t from_, to_;
  int64_t made_ = 0;      // output samples so far
  int64_t consumed_ = 0;  // input samples before the current block
  int16_t prev_ = 0;      // the last sample of the previous block
};

// A running synthesis. cancel() stops it at the next block.
struct SpeechJob {
  std::atomic<bool> cancelled{false};
  void cancel() { cancelled = true; }
};

class Speaker {
 public:
  Speaker() = default;
  ~Speaker();
  // Speaks text at speed (1 is the normal pace). on_pcm gets each block as 24 kHz s16le bytes as
  // soon as it is made; on_end(ok) comes once after the last block. Both run on ctx.
  std::shared_ptr<SpeechJob> speak(const std::string& text, double speed, GMainContext* ctx,
                                   std::function<void(std::string)> on_pcm, std::function<void(bool)> on_end);
  // Loads the voice ahead of the first request.
  void warm();
  // False once the synthesiser failed to start; later requests then answer 503 at once.
  bool usable() const { return !broken_; }

 private:
  bool ready_on_worker();  // worker thread only
  std::atomic<bool> broken_{false};
  int source_rate_ = 0;  // worker thread only
  std::unique_ptr<Worker> worker_ = std::make_unique<Worker>();
};

// Listening: one utterance per turn, decoded as its audio arrives.
class Recogniser {
 public:
  struct Turn;  // owned by the worker thread
  Recogniser();
  ~Recogniser();
  // Whether the English model is installed; the reason when not.
  bool available(std::string* reason = nullptr) const;
  // Loads the model ahead of the first turn.
  void warm();

  // One socket's listening. Methods are called on the main context; on_partial and on_final
  // run there too.
  class Stream {
   public:
    Stream(Recogniser& owner, GMainContext* ctx, std::function<void(std::string)> on_partial,
           std::function<void(std::string, bool ok)> on_final);
    ~Stream();
    void audio(const std::string& pcm);  // 16 kHz s16le
    void commit();                       // ends the utterance; on_final follows
   private:
    struct Shared;
    Recogniser& owner_;
    std::shared_ptr<Shared> shared_;
  };

 private:
  friend class Stream;
  struct Pool;
  std::string model_dir_;
  std::shared_ptr<Pool> pool_;  // decoders, worker thread only
  std::unique_ptr<Worker> worker_ = std::make_unique<Worker>();
};

// Voice state of one running backend (main context only).
struct VoiceState {
  Speaker speaker;
  Recogniser recogniser;
  // Test control.
  std::deque<json> speech_faults;  // {mode, status, detail, after_bytes}
  std::deque<json> transcripts;    // {text}
  std::deque<json> listen_faults;  // {mode, at, kind, message}
  // Diagnostics from the page: how often each event came, never what it said.
  std::map<std::string, long> event_counts;
  long timing_reports = 0;
  void reset_control() {
    speech_faults.clear();
    transcripts.clear();
    listen_faults.clear();
    event_counts.clear();
    timing_reports = 0;
  }
};

}  // namespace korvi_api
