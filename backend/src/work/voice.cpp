#include "work/voice.hpp"

#include <espeak-ng/speak_lib.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#ifndef KORVI_SPEECH_MODEL_DIR
#define KORVI_SPEECH_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace korvi_api {

Worker::Worker() {
  thread_ = std::thread([this] {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  });
}

Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Worker::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void run_on(GMainContext* ctx, std::function<void()> fn) {
  // Idle sources of one priority run in the order they were attached, so one producer's results
  // arrive in order.
  g_main_context_invoke_full(
      ctx, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void Resampler::push(const int16_t* in, size_t n, std::string& out) {
  if (n == 0) return;
  auto at = [&](int64_t i) -> double { return i < 0 ? prev_ : in[i]; };
  const auto count = static_cast<int64_t>(n);
  // Output sample k sits at input position k * from / to, between samples i and i + 1; one that
  // needs the next block's first sample waits for it.
  for (;;) {
    int64_t num = made_ * from_ - consumed_ * to_;  // position within this block, times to
    int64_t i = num >= 0 ? num / to_ : -1;
    if (i + 1 > count - 1) break;
    double frac = static_cast<double>(num - i * to_) / static_cast<double>(to_);
    double v = at(i) * (1 - frac) + at(i + 1) * frac;
    auto s = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    out.push_back(static_cast<char>(s & 0xff));
    out.push_back(static_cast<char>((s >> 8) & 0xff));
    ++made_;
  }
  consumed_ += count;
  prev_ = in[n - 1];
}

// ---- Speech -------------------------------------------------------------------------------------

namespace {

// espeak-ng keeps one synthesiser per process; every server in the process shares it.
std::mutex& espeak_mutex() {
  static std::mutex m;
  return m;
}
int g_espeak_rate = 0;  // guarded by espeak_mutex; 0 before the first start, -1 after a failure

struct SynthRun {
  SpeechJob* job;
  Resampler* resampler;
  std::function<void(std::string)>* emit;
};

int on_synth(short* wav, int count, espeak_EVENT* events) {
  auto* run = static_cast<SynthRun*>(events ? events->user_data : nullptr);
  if (!run) return 0;
  if (run->job->cancelled) return 1;
  if (wav && count > 0) {
    std::string bytes;
    run->resampler->push(reinterpret_cast<const int16_t*>(wav), static_cast<size_t>(count), bytes);
    if (!bytes.empty()) (*run->emit)(std::move(bytes));
  }
  return 0;
}

}  // namespace

Speaker::~Speaker() { worker_.reset(); }

bool Speaker::ready_on_worker() {
  // Called with espeak_mutex held.
  if (g_espeak_rate == 0) {
    // Blocks of 100 ms keep the first sound early without flooding the reply with tiny chunks.
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, 0);
    if (rate <= 0 || espeak_SetVoiceByName("en-us") != EE_OK) {
      std::fprintf(stderr, "speech: espeak-ng did not start\n");
      g_espeak_rate = -1;
    } else {
      espeak_SetSynthCallback(on_synth);
      g_espeak_rate = rate;
    }
  }
  source_rate_ = g_espeak_rate;
  if (source_rate_ < 0) broken_ = true;
  return source_rate_ > 0;
}

void Speaker::warm() {
  worker_->post([this] {
    std::lock_guard<std::mutex> lock(espeak_mutex());
    ready_on_worker();
  });
}

std::shared_ptr<SpeechJob> Speaker::speak(const std::string& text, double speed, GMainContext* ctx,
                                          std::function<void(std::string)> on_pcm, std::function<void(bool)> on_end) {
  auto job = std::make_shared<SpeechJob>();
  g_main_context_ref(ctx);
  worker_->post([this, job, text, speed, ctx, on_pcm = std::move(on_pcm), on_end = std::move(on_end)] {
    bool ok = false;
    if (!job->cancelled) {
      std::lock_guard<std::mutex> lock(espeak_mutex());
      if (ready_on_worker()) {
        Resampler resampler(source_rate_, kSpeechRate);
        std::function<void(std::string)> emit = [&](std::string bytes) {
          run_on(ctx, [on_pcm, bytes = std::move(bytes)]() mutable { on_pcm(std::move(bytes)); });
        };
        SynthRun run{job.get(), &resampler, &emit};
        int wpm = std::clamp(static_cast<int>(std::lround(espeakRATE_NORMAL * speed)), espeakRATE_MINIMUM,
                             espeakRATE_MAXIMUM);
        espeak_SetParameter(espeakRATE, wpm, 0);
        ok = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &run) == EE_OK;
        ok = ok && !job->cancelled;
      }
    }
    run_on(ctx, [on_end, ok] { on_end(ok); });
    g_main_context_unref(ctx);
  });
  return job;
}

// ---- Listening ----------------------------------------------------------------------------------

// Decoders are costly to load (a second or so), so finished turns hand theirs back for the next.
struct Recogniser::Pool {
  std::string model_dir;
  std::vector<ps_decoder_t*> idle;
  // A decoder learns the microphone's sound (its cepstral mean) from the speech it hears, and a
  // fresh one mishears its first utterance badly; that one is decoded a second time once it has.
  std::set<ps_decoder_t*> adapted;
  bool failed = false;
  ~Pool() {
    for (auto* d : idle) ps_free(d);
  }
  ps_decoder_t* take() {
    if (!idle.empty()) {
      auto* d = idle.back();
      idle.pop_back();
      return d;
    }
    if (failed) return nullptr;
    std::string base = model_dir + "/en-us";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (base + "/en-us").c_str(), "-lm",
                                   (base + "/en-us.lm.bin").c_str(), "-dict", (base + "/cmudict-en-us.dict").c_str(),
                                   "-logfn", "/dev/null", nullptr);
    ps_decoder_t* d = config ? ps_init(config) : nullptr;
    if (config) cmd_ln_free_r(config);  // the decoder keeps its own reference
    if (!d) {
      std::fprintf(stderr, "listening: the speech model did not load from %s\n", base.c_str());
      failed = true;
    }
    return d;
  }
  void give_back(ps_decoder_t* d) {
    // Two cover a turn and a renewed socket's first turn; more would only hold memory.
    if (idle.size() < 2) {
      idle.push_back(d);
    } else {
      adapted.erase(d);
      ps_free(d);
    }
  }
};

Recogniser::Recogniser() : model_dir_(KORVI_SPEECH_MODEL_DIR), pool_(std::make_shared<Pool>()) {
  pool_->model_dir = model_dir_;
}

Recogniser::~Recogniser() { worker_.reset(); }

bool Recogniser::available(std::string* reason) const {
  std::string base = model_dir_ + "/en-us";
  for (const char* f : {"/en-us/mdef", "/en-us.lm.bin", "/cmudict-en-us.dict"}) {
    if (!g_file_test((base + f).c_str(), G_FILE_TEST_EXISTS)) {
      if (reason) *reason = "Korvi's listening isn't set up on this computer (the English speech model is missing).";
      return false;
    }
  }
  return true;
}

void Recogniser::warm() {
  auto pool = pool_;
  worker_->post([pool] {
    if (pool->idle.empty())
      if (auto* d = pool->take()) pool->give_back(d);
  });
}

struct Recogniser::Stream::Shared {
  GMainContext* ctx;
  std::function<void(std::string)> on_partial;
  std::function<void(std::string, bool)> on_final;
  bool alive = true;  // main context only: false once the stream is gone
  // Worker thread only.
  ps_decoder_t* decoder = nullptr;
  bool in_utterance = false;
  size_t since_partial = 0;  // samples since the last partial check
  std::string last_partial;
  std::vector<int16_t> replay;  // the utterance, kept while the decoder is still fresh
  ~Shared() { g_main_context_unref(ctx); }
};

Recogniser::Stream::Stream(Recogniser& owner, GMainContext* ctx, std::function<void(std::string)> on_partial,
                           std::function<void(std::string, bool)> on_final)
    : owner_(owner), shared_(std::make_shared<Shared>()) {
  shared_->ctx = g_main_context_ref(ctx);
  shared_->on_partial = std::move(on_partial);
  shared_->on_final = std::move(on_final);
}

Recogniser::Stream::~Stream() {
  shared_->alive = false;
  auto s = shared_;
  auto pool = owner_.pool_;
  owner_.worker_->post([s, pool] {
    if (!s->decoder) return;
    if (s->in_utterance) ps_end_utt(s->decoder);
    pool->give_back(s->decoder);
    s->decoder = nullptr;
  });
}

void Recogniser::Stream::audio(const std::string& pcm) {
  auto s = shared_;
  auto pool = owner_.pool_;
  owner_.worker_->post([s, pool, pcm] {
    if (!s->decoder) s->decoder = pool->take();
    if (!s->decoder) return;
    if (!s->in_utterance) {
      if (ps_start_utt(s->decoder) < 0) return;
      s->in_utterance = true;
      s->last_partial.clear();
      s->since_partial = 0;
      s->replay.clear();
    }
    size_t n = pcm.size() / 2;
    if (n == 0) return;
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i)
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) | (static_cast<uint8_t>(pcm[2 * i + 1]) << 8));
    ps_process_raw(s->decoder, samples.data(), n, FALSE, FALSE);
    // A minute at most: a longer first turn is not worth the memory.
    if (!pool->adapted.count(s->decoder) && s->replay.size() < 60u * kListenRate)
      s->replay.insert(s->replay.end(), samples.begin(), samples.end());
    s->since_partial += n;
    // A partial every quarter second of audio is plenty for a live line and keeps the searches cheap.
    if (s->since_partial < kListenRate / 4) return;
    s->since_partial = 0;
    int32 score = 0;
    const char* hyp = ps_get_hyp(s->decoder, &score);
    std::string text = hyp ? hyp : "";
    if (text.empty() || text == s->last_partial) return;
    s->last_partial = text;
    run_on(s->ctx, [s, text] {
      if (s->alive) s->on_partial(text);
    });
  });
}

void Recogniser::Stream::commit() {
  auto s = shared_;
  auto pool = owner_.pool_;
  owner_.worker_->post([s, pool] {
    std::string text;
    bool ok = true;
    if (s->decoder && s->in_utterance) {
      ps_end_utt(s->decoder);
      s->in_utterance = false;
      if (!pool->adapted.count(s->decoder)) {
        pool->adapted.insert(s->decoder);
        if (!s->replay.empty() && ps_start_utt(s->decoder) >= 0) {
          ps_process_raw(s->decoder, s->replay.data(), s->replay.size(), FALSE, TRUE);
          ps_end_utt(s->decoder);
        }
        s->replay.clear();
      }
      int32 score = 0;
      const char* hyp = ps_get_hyp(s->decoder, &score);
      text = hyp ? hyp : "";
      pool->give_back(s->decoder);
      s->decoder = nullptr;
    } else if (pool->failed) {
      ok = false;
    }
    run_on(s->ctx, [s, text, ok] {
      if (s->alive) s->on_final(text, ok);
    });
  });
}

}  // namespace korvi_api
