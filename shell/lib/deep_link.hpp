#pragma once
#include <string>

#include "../framework/app.hpp"

namespace korvi {

enum class LinkKind { signed_in, import, ignored };
LinkKind classify_link(const std::string& link);

// Routes one korvi:// link: the signed-in return brings the window forward and tells the page;
// an import link is kept for take_deep_link, brings the window forward and is sent to the page.
void handle_deep_link(fw::App& app, const std::string& link);

}  // namespace korvi
