#pragma once
// Waiting in tests: a generous bound only keeps a fault from hanging the run; no test relies on it
// for timing.
#include <chrono>
#include <functional>

namespace korvi::test {

// Runs the default main loop until `done` holds, waking at least every few milliseconds so a
// condition outside the loop (a file, another process) is seen too. Returns whether it held.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

// Sleeps between looks until `done` holds, for tests with no main loop of their own (or that
// must not run it on this thread). Returns whether it held.
bool poll_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace korvi::test
