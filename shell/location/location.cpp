// The request behind `native_location`: one at a time, its wait on the pool, its answer shared by
// every caller that arrived while it ran.
#include "location.hpp"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "../context/config.hpp"
#include "../framework/app.hpp"
#include "../framework/log.hpp"
#include "../framework/pool.hpp"

namespace korvi::location {

struct Locator::State {
  MakeProvider make;
  std::unique_ptr<Provider> provider;  // main loop only
  std::vector<Done> waiting;           // main loop only
};

Locator::Locator(MakeProvider make) : state_(std::make_shared<State>()) { state_->make = std::move(make); }

Locator::~Locator() {
  if (state_->provider) state_->provider->release();
}

void Locator::locate(Done done) {
  auto s = state_;
  s->waiting.push_back(std::move(done));
  // Two requests at once would share one provider and free it under each other; the later caller
  // takes the answer of the one already running.
  if (s->waiting.size() > 1) return;
  Channel channel = make_channel();
  s->provider = s->make();
  s->provider->start(std::move(channel.sender));
  std::weak_ptr<State> weak = s;
  fw::Pool::shared().submit([weak, inbox = channel.inbox] {
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    auto answer = wait_for_fix(*inbox, clock, [weak] {
      fw::post_main([weak] {
        if (auto s = weak.lock(); s && s->provider) s->provider->request_one();
      });
      return true;
    });
    fw::post_main([weak, answer] {
      auto s = weak.lock();
      if (!s) return;
      if (s->provider) s->provider->release();
      s->provider.reset();
      auto waiting = std::exchange(s->waiting, {});
      for (auto& d : waiting) d(answer);
    });
  });
}

fw::json to_json(const Position& p) {
  fw::json j = fw::json::object();
  j["latitude"] = p.latitude;
  j["longitude"] = p.longitude;
  return j;
}

namespace {

// A source that answers the same way every time.
class FixedProvider : public Provider {
 public:
  FixedProvider(std::optional<Fix> fix, std::optional<Event> first, bool drop)
      : fix_(fix), first_(first), drop_(drop) {}
  void start(Sender sender) override {
    sender_ = std::move(sender);
    if (drop_) return sender_.reset();
    if (first_) sender_.send(*first_);
  }
  void request_one() override {
    if (fix_) sender_.send(*fix_);
  }
  void release() override { sender_.reset(); }

 private:
  std::optional<Fix> fix_;
  std::optional<Event> first_;
  bool drop_;
  Sender sender_;
};

std::optional<double> number(std::string_view text) {
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::unique_ptr<Provider>> fixed_provider(const std::string& text) {
  using P = std::unique_ptr<Provider>;
  if (text == kServicesOff) return P(new FixedProvider(std::nullopt, ServicesOff{}, false));
  if (text == kRestricted) return P(new FixedProvider(std::nullopt, Auth{1}, false));
  if (text == kDenied) return P(new FixedProvider(std::nullopt, Auth{2}, false));
  if (text == kTimeout) return P(new FixedProvider(std::nullopt, std::nullopt, false));
  if (text == kUnavailable) return P(new FixedProvider(std::nullopt, std::nullopt, true));
  auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto lat = number(std::string_view(text).substr(0, comma));
  auto lon = number(std::string_view(text).substr(comma + 1));
  if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
  return P(new FixedProvider(Fix{*lat, *lon}, Auth{3}, false));
}

namespace {

// KORVI_LOCATION picks the fixed source; without it (or with text it can't read) the desktop's
// service answers.
Locator::MakeProvider provider_for(const std::string& desktop_id) {
  const char* chosen = std::getenv("KORVI_LOCATION");
  if (chosen && *chosen) {
    if (fixed_provider(chosen)) {
      std::string kept = chosen;
      return [kept] { return std::move(*fixed_provider(kept)); };
    }
    fw::log_line("KORVI_LOCATION is neither \"<latitude>,<longitude>\" nor an error word; asking the desktop");
  }
  return [desktop_id] { return geoclue_provider(desktop_id); };
}

struct SharedLocator {
  std::unique_ptr<Locator> locator;
};

void native_location(fw::App& app, const fw::InvocationPtr& inv) {
  // One locator for the process, made at the first request on the main loop.
  static SharedLocator shared;
  if (!shared.locator) shared.locator = std::make_unique<Locator>(provider_for(app.state<context::AppContext>().identifier));
  shared.locator->locate([inv](const fw::result<Position>& answer) {
    if (answer) inv->resolve(to_json(answer.value()));
    else inv->reject(answer.err());
  });
}

}  // namespace

fw::Commands commands() { return {{"native_location", {}, native_location}}; }

}  // namespace korvi::location
