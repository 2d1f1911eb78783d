#pragma once
// Where this computer is now (`native_location`): one position, or one short error word.
//
// A provider on the main loop reports what happens (the service is off, the user's answer, a fix,
// a failure) as events on a channel; the wait on the pool turns those events into the answer.
// The wait is pure over its inbox and its clock, so every path is tested with scripted events.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "../framework/command.hpp"
#include "../framework/result.hpp"

namespace korvi::location {

struct Position {
  double latitude = 0;
  double longitude = 0;
};

// The only words a failed request answers with.
inline constexpr const char* kServicesOff = "services_off";
inline constexpr const char* kRestricted = "restricted";
inline constexpr const char* kDenied = "denied";
inline constexpr const char* kTimeout = "timeout";
inline constexpr const char* kUnavailable = "unavailable";

// Authorisation states: 0 not decided yet, 1 restricted, 2 denied, 3 and 4 allowed.
struct ServicesOff {};
struct Auth {
  std::int32_t status = 0;
};
struct Fix {
  double latitude = 0;
  double longitude = 0;
};
// 0: the position is not known for now (keep waiting); 1: denied; anything else: unavailable.
struct Failed {
  std::int64_t code = 0;
};
using Event = std::variant<ServicesOff, Auth, Fix, Failed>;

// What one look at the inbox gave.
struct Received {
  enum class Kind { event, timeout, closed } kind = Kind::timeout;
  Event event;
};

// Where the wait reads events from.
class Inbox {
 public:
  virtual ~Inbox() = default;
  // The next event, waiting at most `within`; `closed` once every sender is gone and nothing is left.
  virtual Received receive(std::chrono::milliseconds within) = 0;
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The sending end of a channel. Copies share it; when the last copy goes, the channel closes.
// Sending on a channel nobody reads any more is harmless. Any thread.
class Sender {
 public:
  Sender() = default;
  bool send(const Event& e) const;
  explicit operator bool() const { return static_cast<bool>(end_); }
  void reset() { end_.reset(); }

 private:
  struct End;
  friend struct Channel make_channel();
  std::shared_ptr<End> end_;
};

struct Channel {
  Sender sender;
  std::shared_ptr<Inbox> inbox;
};
Channel make_channel();

// Phase one waits up to 30 s for the user's answer; once allowed, `request_one` asks for a
// position (false: it could not be asked, "unavailable") and phase two waits up to 15 s for it.
fw::result<Position> wait_for_fix(Inbox& inbox, const Clock& clock, const std::function<bool()>& request_one);

// Where positions come from. Every call is on the main loop.
class Provider {
 public:
  virtual ~Provider() = default;
  virtual void start(Sender sender) = 0;
  virtual void request_one() = 0;
  // Lets go of everything the request holds, the sender included.
  virtual void release() = 0;
};

// The desktop's location service (GeoClue on the system bus), asking for city accuracy as the
// application whose desktop entry is `desktop_id` (the entry's name without ".desktop").
std::unique_ptr<Provider> geoclue_provider(std::string desktop_id);

// A fixed source for demonstrations and tests: "<latitude>,<longitude>" or one of the error
// words. Nullopt for any other text.
std::optional<std::unique_ptr<Provider>> fixed_provider(const std::string& text);

// One request at a time: a caller arriving while one is in flight shares its answer. Main loop.
class Locator {
 public:
  using Done = std::function<void(const fw::result<Position>&)>;
  using MakeProvider = std::function<std::unique_ptr<Provider>()>;
  explicit Locator(MakeProvider make);
  ~Locator();
  // `done` runs on the main loop once the request ends.
  void locate(Done done);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

fw::json to_json(const Position& p);

// The command row `native_location`.
fw::Commands commands();

}  // namespace korvi::location
