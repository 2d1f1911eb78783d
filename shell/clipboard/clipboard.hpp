#pragma once
// Files copied in the file manager, handed to the page for upload (`clipboard_files`).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../framework/app.hpp"
#include "../framework/command.hpp"

namespace korvi::clipboard {

// Command `clipboard_files`: the clipboard is read on the main loop, the files on the pool.
// Answers a list of ClipboardFile records in clipboard order, possibly empty.
void clipboard_files(fw::App& app, const fw::InvocationPtr& inv);
// Its row.
fw::Commands commands();

// Main thread. Asks the clipboard for its files and calls `done` once, on the main thread, with
// their local paths (nothing when it holds no files or there is no display).
void request_paths(std::function<void(std::vector<std::string>)> done);

// One list of paths handed from the main loop to a waiting pool thread.
class PathSlot {
 public:
  void send(std::vector<std::string> paths);  // any thread; only the first send counts
  // Blocks for at most `limit`; nothing sent in time gives the empty list.
  std::vector<std::string> wait(std::chrono::milliseconds limit);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool sent_ = false;
  std::vector<std::string> paths_;
};

}  // namespace korvi::clipboard
