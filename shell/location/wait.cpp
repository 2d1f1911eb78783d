// The event channel and the wait that turns a provider's events into one answer.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "location.hpp"

namespace korvi::location {

namespace {

// Shared by both ends of a channel: senders push and close, the inbox pops. `events` and `closed`
// are touched only under `mu`.
struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Event> events;
  bool closed = false;
};

class QueueInbox : public Inbox {
 public:
  explicit QueueInbox(std::shared_ptr<Queue> q) : q_(std::move(q)) {}
  Received receive(std::chrono::milliseconds within) override {
    std::unique_lock lk(q_->mu);
    // The predicate ends the wait at once when an event is already queued or the channel is
    // closed, and it ignores spurious wakeups.
    q_->cv.wait_for(lk, within, [&] { return !q_->events.empty() || q_->closed; });
    // Queued events come before `closed`, so one sent just before the last sender went is still
    // delivered.
    if (!q_->events.empty()) {
      Received r{Received::Kind::event, q_->events.front()};
      q_->events.pop_front();
      return r;
    }
    return {q_->closed ? Received::Kind::closed : Received::Kind::timeout, {}};
  }

 private:
  std::shared_ptr<Queue> q_;
};

}  // namespace

// The channel closes when the last sender's end goes away.
struct Sender::End {
  std::shared_ptr<Queue> q;
  ~End() {
    {
      std::lock_guard lk(q->mu);
      q->closed = true;
    }
    q->cv.notify_all();
  }
};

// False only when there is no end, after reset() or default construction; true means queued, not
// read.
bool Sender::send(const Event& e) const {
  if (!end_) return false;
  {
    std::lock_guard lk(end_->q->mu);
    end_->q->events.push_back(e);
  }
  end_->q->cv.notify_all();
  return true;
}

Channel make_channel() {
  auto q = std::make_shared<Queue>();
  Channel c;
  // The inbox holds the queue but not this End, so keeping an inbox never keeps its channel open.
  c.sender.end_ = std::make_shared<Sender::End>();
  c.sender.end_->q = q;
  c.inbox = std::make_shared<QueueInbox>(q);
  return c;
}

namespace {

using std::chrono::milliseconds;

struct Waiting {
  Inbox& inbox;
  const Clock& clock;
  std::chrono::steady_clock::time_point deadline;

  // The next event before the deadline, or the word the wait ends with.
  std::variant<Event, const char*> next() {
    // Rounded up: 0.4 ms left becomes a 1 ms wait, where truncation would give 0 and report a
    // timeout before the deadline.
    auto left = std::chrono::ceil<milliseconds>(deadline - clock());
    if (left <= milliseconds(0)) return kTimeout;
    Received r = inbox.receive(left);
    if (r.kind == Received::Kind::closed) return kUnavailable;
    // If the inbox gives up before this clock reaches the deadline, look again for the time left.
    if (r.kind == Received::Kind::timeout) return clock() >= deadline ? kTimeout : next();
    return r.event;
  }
};

fw::error word(const char* w) { return fw::error{w}; }

}  // namespace

fw::result<Position> wait_for_fix(Inbox& inbox, const Clock& clock, const std::function<bool()>& request_one) {
  // One deadline covers the whole phase: an undecided status at 10 s leaves 20 s, not a fresh 30.
  Waiting w{inbox, clock, clock() + std::chrono::seconds(30)};
  for (;;) {
    auto got = w.next();
    if (auto* end = std::get_if<const char*>(&got)) return word(*end);
    const Event& e = std::get<Event>(got);
    if (std::holds_alternative<ServicesOff>(e)) return word(kServicesOff);
    if (const auto* a = std::get_if<Auth>(&e)) {
      if (a->status == 1) return word(kRestricted);
      if (a->status == 2) return word(kDenied);
      if (a->status >= 3) break;
    }
    // A fix or a failure before the answer belongs to no request of ours.
  }
  if (!request_one()) return word(kUnavailable);
  w.deadline = clock() + std::chrono::seconds(15);
  for (;;) {
    auto got = w.next();
    if (auto* end = std::get_if<const char*>(&got)) return word(*end);
    const Event& e = std::get<Event>(got);
    if (std::holds_alternative<ServicesOff>(e)) return word(kServicesOff);
    if (const auto* f = std::get_if<Fix>(&e)) return Position{f->latitude, f->longitude};
    // Code 0 ends nothing; the loop goes on toward the same deadline.
    if (const auto* failed = std::get_if<Failed>(&e)) {
      if (failed->code == 1) return word(kDenied);
      if (failed->code != 0) return word(kUnavailable);
    }
    // Permission can still be withdrawn while the position is awaited; an allowed state arriving
    // again is passed over.
    if (const auto* a = std::get_if<Auth>(&e)) {
      if (a->status == 1) return word(kRestricted);
      if (a->status == 2) return word(kDenied);
    }
  }
}

}  // namespace korvi::location
