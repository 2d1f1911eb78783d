#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "../framework/app.hpp"

namespace korvi {

// An import link waiting for the page to take it, as managed state.
struct PendingLink {
  std::mutex mu;
  std::optional<std::string> link;
};

enum class LinkKind { signed_in, import, ignored };
LinkKind classify_link(const std::string& link);

// Routes one korvi:// link: the signed-in return brings the window forward and tells the page;
// an import link is kept for take_deep_link, brings the window forward and is sent to the page.
void handle_deep_link(fw::App& app, const std::string& link);

}  // namespace korvi
