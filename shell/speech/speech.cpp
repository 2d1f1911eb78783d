#include "speech.hpp"

#include <deque>
#include <map>
#include <mutex>

#include "../framework/log.hpp"
#include "../framework/pool.hpp"
#include "sphinx_decoder.hpp"

namespace korvi::speech {

using fw::json;

namespace {

// A page that never ends its sessions (a reload mid-turn) cannot pile up decoders: past this
// many the oldest session is aborted.
constexpr std::size_t kMaxSessions = 4;
// Loaded decoders kept for the next session; loading one takes about a second.
constexpr std::size_t kIdleDecoders = 2;
// One message carries at most 10 s of audio (Base64 of 16-bit samples at 16 kHz).
constexpr std::size_t kMaxPcmText = 10 * kSampleRate * 2 * 4 / 3 + 4;

struct Live {
  std::int64_t id = 0;
  Options opts;
  std::mutex mu;  // guards jobs and running
  std::deque<std::function<void()>> jobs;
  bool running = false;
  std::unique_ptr<Session> session;  // touched only by this session's jobs
};

json reply(const Events& events) { return json{{"events", to_json(events)}}; }

}  // namespace

struct Service::impl {
  DecoderFactory make;
  std::mutex mu;  // guards live, idle and next
  std::map<std::int64_t, std::shared_ptr<Live>> live;
  std::vector<std::unique_ptr<Decoder>> idle;
  std::int64_t next = 1;
  std::once_flag unavailable_logged;

  // Jobs of one session run one at a time, in the order they were posted.
  static void post(const std::shared_ptr<Live>& l, std::function<void()> job) {
    std::lock_guard lk(l->mu);
    l->jobs.push_back(std::move(job));
    if (l->running) return;
    l->running = true;
    fw::Pool::shared().submit([l] {
      for (;;) {
        std::function<void()> next_job;
        {
          std::lock_guard lk(l->mu);
          if (l->jobs.empty()) {
            l->running = false;
            return;
          }
          next_job = std::move(l->jobs.front());
          l->jobs.pop_front();
        }
        next_job();
      }
    });
  }

  fw::result<std::unique_ptr<Decoder>> acquire() {
    {
      std::lock_guard lk(mu);
      if (!idle.empty()) {
        auto d = std::move(idle.back());
        idle.pop_back();
        return d;
      }
    }
    return make();
  }

  // An ended session leaves the table; its decoder waits for the next one.
  void retire(Live& l) {
    if (!l.session || !l.session->ended()) return;
    auto decoder = l.session->release_decoder();
    std::lock_guard lk(mu);
    live.erase(l.id);
    if (decoder && idle.size() < kIdleDecoders) idle.push_back(std::move(decoder));
  }

  std::shared_ptr<Live> find(const json& args) {
    std::lock_guard lk(mu);
    auto it = live.find(args["session"].get<std::int64_t>());
    return it == live.end() ? nullptr : it->second;
  }

  // Runs one call against its session; a session that is gone (ended, or aborted for a newer
  // one) answers as aborted so the page's object ends cleanly.
  void run(const std::shared_ptr<impl>& self, const fw::InvocationPtr& inv, std::function<Events(Session&)> body) {
    auto l = find(inv->args());
    if (!l) {
      inv->resolve(reply({{Event::Kind::error, "aborted"}, {Event::Kind::end, {}}}));
      return;
    }
    post(l, [self, l, inv, body = std::move(body)] {
      Events events = l->session ? body(*l->session) : Events{};
      self->retire(*l);
      inv->resolve(reply(events));
    });
  }
};

Service::Service(DecoderFactory make) : p_(std::make_shared<impl>()) { p_->make = std::move(make); }
Service::~Service() = default;

void Service::start(const fw::InvocationPtr& inv) {
  const json& a = inv->args();
  if (!language_supported(a["lang"].get<std::string>())) {
    inv->resolve(json{{"id", nullptr},
                      {"events", to_json({{Event::Kind::error, "language-not-supported"}, {Event::Kind::end, {}}})}});
    return;
  }
  auto l = std::make_shared<Live>();
  l->opts.continuous = a["continuous"].get<bool>();
  l->opts.interim_results = a["interimResults"].get<bool>();
  std::shared_ptr<Live> oldest;
  {
    std::lock_guard lk(p_->mu);
    l->id = p_->next++;
    p_->live[l->id] = l;
    if (p_->live.size() > kMaxSessions) oldest = p_->live.begin()->second;
  }
  auto self = p_;
  if (oldest) {
    impl::post(oldest, [self, oldest] {
      if (oldest->session) oldest->session->abort();
      self->retire(*oldest);
    });
  }
  impl::post(l, [self, l, inv] {
    auto decoder = self->acquire();
    Events events;
    if (decoder) {
      l->session = std::make_unique<Session>(l->opts, std::move(*decoder));
    } else {
      std::call_once(self->unavailable_logged,
                     [&] { fw::log_line("speech recognition is unavailable: " + decoder.err()); });
      l->session = std::make_unique<Session>(l->opts, nullptr);
      events = l->session->fail("service-not-allowed");
    }
    self->retire(*l);
    inv->resolve(json{{"id", l->id}, {"events", to_json(events)}});
  });
}

void Service::audio(const fw::InvocationPtr& inv) {
  const std::string& text = inv->args()["pcm"].get_ref<const std::string&>();
  auto pcm = text.size() <= kMaxPcmText ? decode_pcm(text) : std::vector<std::int16_t>{};
  if (pcm.empty()) {
    inv->reject("invalid args `pcm` for command `" + inv->cmd() +
                "`: expected Base64 of 16-bit samples, at most 10 s of them");
    return;
  }
  p_->run(p_, inv, [pcm = std::move(pcm)](Session& s) { return s.feed(pcm); });
}

void Service::stop(const fw::InvocationPtr& inv) {
  p_->run(p_, inv, [](Session& s) { return s.stop(); });
}

void Service::abort(const fw::InvocationPtr& inv) {
  p_->run(p_, inv, [](Session& s) { return s.abort(); });
}

fw::Commands commands(const std::shared_ptr<Service>& service) {
  using fw::ArgType;
  // The recogniser hears the microphone, so only the app's own main page may drive it.
  const auto main_only = fw::Access::main_window;
  const fw::Arg session{"session", ArgType::unsigned_integer};
  return {
      {"platform:speech|start",
       {{"lang", ArgType::string}, {"continuous", ArgType::boolean}, {"interimResults", ArgType::boolean}},
       [service](fw::App&, const fw::InvocationPtr& i) { service->start(i); },
       main_only},
      {"platform:speech|audio",
       {session, {"pcm", ArgType::string}},
       [service](fw::App&, const fw::InvocationPtr& i) { service->audio(i); },
       main_only},
      {"platform:speech|stop",
       {session},
       [service](fw::App&, const fw::InvocationPtr& i) { service->stop(i); },
       main_only},
      {"platform:speech|abort",
       {session},
       [service](fw::App&, const fw::InvocationPtr& i) { service->abort(i); },
       main_only},
  };
}

fw::Commands register_speech(fw::App& app) {
  auto service = std::make_shared<Service>([] { return make_sphinx_decoder(default_model_dir()); });
  app.manage(service);
  app.add_page_script("main", kPageScript);
  return commands(service);
}

}  // namespace korvi::speech
