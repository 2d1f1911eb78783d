/*
 * Checks a link against the capability's scope before the desktop opens it, and passes download
 * news on to the page and the user. Refusals and errors go to the log, as neither function returns
 * a result to its caller.
 */
#include "outside.hpp"

#include "../context/capability.hpp"
#include "../framework/commands.hpp"
#include "../framework/log.hpp"
#include "../framework/notifications.hpp"

namespace korvi {

namespace {

// The texts of this module.
constexpr const char* kDownloadedTitle = "Download finished";
// The file name goes in front of this text, hence the leading space; in kFailedBody it follows,
// hence the trailing one.
constexpr const char* kDownloadedBody = " is in your Downloads folder.";
constexpr const char* kFailedTitle = "Download didn't finish";
constexpr const char* kFailedBody = "Korvi couldn't download ";

}  // namespace

void open_outside(const context::AppContext& ctx, const std::string& url) {
  if (!context::opener_url_allowed(ctx.capability, url)) {
    fw::log_line("not opening " + url + ": outside the opener's scope");
    return;
  }
  if (auto r = fw::open_url_with_desktop(url); !r) fw::log_line(r.err());
}

void report_download(fw::App& app, const std::string& product_name, const fw::DownloadNews& news) {
  app.emit("korvi-download",
           {{"id", news.id}, {"name", news.name}, {"progress", news.progress}, {"state", news.state}});
  // News in another state ends here with the event, so a long download does not raise a
  // notification at each step.
  if (news.state != "done" && news.state != "failed") return;
  const bool done = news.state == "done";
  fw::send_notification(product_name, done ? kDownloadedTitle : kFailedTitle,
                        done ? news.name + kDownloadedBody : kFailedBody + news.name + ".",
                        [](const std::string& err) {
                          // The callback may get an empty text, which counts as success and is not
                          // logged.
                          if (!err.empty()) fw::log_line("download notice not shown: " + err);
                        });
}

}  // namespace korvi
