#pragma once
// Shared state of one running backend. Everything here is touched only on the server's main
// context, so nothing needs a lock.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "http.hpp"
#include "router.hpp"
#include "store.hpp"

namespace korvi_api {

struct Options {
  std::string data_dir;                    // BRENN_APP_DATA_DIR; empty keeps everything in memory
  std::string shell_token;                 // KORVI_SHELL_TOKEN
  std::string app_version;                 // KORVI_APP_VERSION
  unsigned port = 8000;                    // KORVI_API_PORT; 0 picks a free port on 127.0.0.1 only
  bool test_control = false;               // KORVI_API_TEST_CONTROL=1
  size_t upload_limit = 25 * 1024 * 1024;  // KORVI_API_UPLOAD_LIMIT (bytes)
  unsigned step_ms = 400;                  // KORVI_API_STEP_MS: pace of scripted streams and the task runner
  std::string downloads_dir;               // KORVI_API_DOWNLOADS_DIR; empty: the desktop's Downloads folder
  // KORVI_API_AI_BASE_URL, honoured only with test control: where the keyed AI services are asked
  // instead of their own addresses, so tests reach a fake service on this computer.
  std::string ai_base_url;
};

// A browser sign-in in progress. Kept in memory only: a ticket lives for minutes, and the session
// token it hands over must not sit on disk in clear.
struct Ticket {
  std::string state = "pending";  // pending, confirm, open, failed
  std::string problem;
  std::string user_id;
  std::string token;           // handed over once by poll or confirm, then cleared
  std::string previous_owner;  // for the confirm state: the local account already holding chats
  double expires_at = 0;
};

struct GlowStatus {
  bool active = false;
  std::string state = "running";  // running or waiting
  std::string task_id;
  bool forced = false;  // set by test control; the runner leaves it alone until cleared
};

// What test control asked the next calls of a route to do instead of their normal work.
struct Fault {
  int status = 500;
  unsigned delay_ms = 0;
  std::string mode = "status";  // status, malformed, drop
};

struct LoggedRequest {
  std::string method, path;
  int status = 0;
  double at = 0;
};

class TaskRunner;
struct VoiceState;
namespace handlers {
struct AiClient;
}
class WebClient;

// A chat reply streaming now: what Stop and the user's added instructions reach.
struct LiveReply {
  const void* owner = nullptr;  // the stream holding the entry: an ended one never removes a newer one
  std::string turn_id;
  std::function<void()> stop;
  std::function<void(const std::string&)> instruct;
};

struct App {
  Options opts;
  std::unique_ptr<Store> store;
  std::unique_ptr<Router> router;
  std::map<std::string, Ticket> tickets;
  // Wrong tries at a local account's password on the sign-in page's link step, by account id.
  // Tickets cost nothing to open, so the count belongs to the account, not the ticket.
  struct Tries {
    int wrong = 0;
    double locked_until = 0;
    bool checking = false;  // one try at a time, so parallel tries cannot run past the count
  };
  std::map<std::string, Tries> owner_password_tries;
  GlowStatus glow;
  std::string signed_out_notice;  // shown on the login screen after a sign-out
  // Where answers come from ("local" or "cloud"), and the version of the AI-services notice text
  // users must have accepted; both change only through test control.
  std::string ai_mode = "local";
  int ai_notice_version = 1;
  std::unique_ptr<TaskRunner> runner;
  std::unique_ptr<VoiceState> voice;              // espeak-ng and pocketsphinx on their worker threads
  std::shared_ptr<handlers::AiClient> ai_client;  // calls to the users' own AI services, made on first use
  std::unique_ptr<WebClient> web;                 // requests to the user's own servers (web_client.hpp)
  std::map<std::string, LiveReply> live_replies;  // by user id + "/" + conversation id
  std::map<std::string, json> cloud_working;      // by conversation id: test control and scripted runs
  // What file actions asked of the desktop. Under test control nothing is started for real; the
  // actions are kept here instead, and `file_manager_answers` false acts as if no file manager
  // took the call to show files.
  std::vector<json> launches;
  bool file_manager_answers = true;
  std::deque<std::string> activity_refusals;  // test control: kinds the next activity fetches refuse with
  // Test control.
  std::deque<json> chat_scenarios;
  std::map<std::string, std::deque<Fault>> faults;  // by "METHOD /path/template"
  std::deque<LoggedRequest> request_log;
  unsigned base_port = 0;  // the port actually bound
  bool ipv6 = false;       // [::1] is served too
  std::string files_dir;   // uploaded files, named by their ids

  App();
  ~App();
  std::string origin() const;  // http://127.0.0.1:<port>
};

// Builds the one route table, each row's handler looked up by name in the handler index.
std::vector<Route> build_routes();

}  // namespace korvi_api
