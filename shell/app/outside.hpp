#pragma once
// What leaves the app's pages: web links go to the desktop's browser when the opener's scope
// allows them, and downloads report to the page and, once they end, to the desktop.
#include <string>

#include "../context/config.hpp"
#include "../framework/app.hpp"

namespace korvi {

void open_outside(const context::AppContext& ctx, const std::string& url);

// Sends `korvi-download` {id, name, progress, state} to the page; a finished or failed download
// also shows a notification.
void report_download(fw::App& app, const std::string& product_name, const fw::DownloadNews& news);

}  // namespace korvi
