#pragma once
// Downloads the pages start land in the desktop's download folder under a name of their own, never
// over a file already there, and the app hears how each one goes.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app_options.hpp"

namespace korvi::fw {

void handle_downloads(WebKitWebContext* web, std::function<void(const DownloadNews&)> report);

// The first of "name.ext", "name (1).ext", "name (2).ext"... not taken in `dir`.
std::string unused_name(const std::string& dir, const std::string& name);

}  // namespace korvi::fw
