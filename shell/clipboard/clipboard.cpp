#include "clipboard.hpp"

#include <memory>

#include "../framework/pool.hpp"
#include "files.hpp"

namespace korvi::clipboard {

void PathSlot::send(std::vector<std::string> paths) {
  {
    std::lock_guard lk(mu_);
    if (sent_) return;
    sent_ = true;
    paths_ = std::move(paths);
  }
  cv_.notify_all();
}

std::vector<std::string> PathSlot::wait(std::chrono::milliseconds limit) {
  std::unique_lock lk(mu_);
  if (!cv_.wait_for(lk, limit, [this] { return sent_; })) return {};
  return paths_;
}

void clipboard_files(fw::App&, const fw::InvocationPtr& inv) {
  auto slot = std::make_shared<PathSlot>();
  // The clipboard belongs to the main loop; a clipboard owner that never answers costs this
  // call five seconds and an empty list, never the loop itself.
  fw::post_main([slot] { request_paths([slot](std::vector<std::string> paths) { slot->send(std::move(paths)); }); });
  fw::Pool::shared().submit([slot, inv] {
    auto paths = slot->wait(std::chrono::seconds(5));
    inv->resolve(to_json(read_files(paths)));
  });
}

fw::Commands commands() { return {{"clipboard_files", {}, clipboard_files}}; }

}  // namespace korvi::clipboard
