#pragma once
// Our window framework: a GtkApplication with one webview per window, the page served from the
// embedded asset table over a custom scheme, an IPC bridge carrying named commands with JSON
// arguments, events back to the pages, managed state and run events. GTK and WebKit types stay
// in the .cpp files. Everything here is main-thread only unless a comment says otherwise.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "app_options.hpp"
#include "result.hpp"

namespace korvi::fw {

using json = nlohmann::json;

enum class RunEvent { ready, exit_requested, exit, reopen };

class App;

// One call from a page. resolve/reject may be called once, from any thread; the answer is
// delivered on the main loop. An Invocation dropped unanswered rejects with null.
class Invocation {
 public:
  struct Responder;
  Invocation(std::string cmd, json args, std::string window, bool local_origin, std::shared_ptr<Responder> r);
  ~Invocation();
  const std::string& cmd() const { return cmd_; }
  const json& args() const { return args_; }
  const std::string& window() const { return window_; }
  bool local_origin() const { return local_origin_; }
  void resolve(json value);
  void reject(json value);

 private:
  std::string cmd_;
  json args_;
  std::string window_;
  bool local_origin_;
  std::shared_ptr<Responder> responder_;
};
using InvocationPtr = std::shared_ptr<Invocation>;

using FrameworkCommand = std::function<void(App&, const InvocationPtr&)>;
struct Command;  // command.hpp

// Decides whether a page may call a gated command: nullopt lets the call through, a text refuses
// it with that text. Gets the command's name, the calling window's label and whether the page
// was served from the application's own origin.
using CommandGate =
    std::function<std::optional<std::string>(const std::string& key, const std::string& window, bool local_origin)>;

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  virtual bool visible() const = 0;
  virtual std::string title() const = 0;
  virtual void set_theme(const std::string& theme) = 0;  // "dark", "light" or "" for the system's
  virtual std::string theme() const = 0;
  virtual void eval(const std::string& script) = 0;
  virtual void size(int& w, int& h) const = 0;
  virtual void* native_window() const = 0;   // GtkWindow*
  virtual void* native_webview() const = 0;  // WebKitWebView*
};

class App {
 public:
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Managed state: one object per type, registered once before run().
  template <typename T>
  void manage(std::shared_ptr<T> v) {
    std::lock_guard lk(state_mu_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(v));
    if (!inserted) fatal(std::string("state registered twice: ") + typeid(T).name());
  }
  // Any thread.
  template <typename T>
  T& state() {
    return const_cast<T&>(std::as_const(*this).template state<T>());
  }
  template <typename T>
  const T& state() const {
    std::lock_guard lk(state_mu_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) fatal(std::string("state not registered: ") + typeid(T).name());
    return *static_cast<const T*>(it->second.get());
  }

  // The commands pages may call; a later row with the same name replaces an earlier one.
  void add_commands(const std::vector<Command>& rows);
  // Without a gate every gated command is refused.
  void set_command_gate(CommandGate gate);
  void on_window_close(std::function<bool(App&, Window&)> h);  // return true to prevent the close
  void set_setup(std::function<result<void>(App&)> h);
  // A script run in the page's own world at document start, in the top frame of the application's
  // origin only, for every window with this label created afterwards.
  void add_page_script(const std::string& window_label, std::string source);
  // The PNG every window shows as its icon.
  void set_icon(std::span<const std::uint8_t> png);
  // Links handed to the application by the system (launch arguments or a second launch).
  void on_open_urls(std::function<void(App&, const std::vector<std::string>&)> h);

  // Runs the event loop; returns the exit code. `handler` gets every run event.
  int run(std::function<void(App&, RunEvent)> handler);

  Window* window(const std::string& label);
  // Creates a webview window serving `cfg.url` from the page scheme (replacing any window with
  // the same label) and returns it.
  Window* create_window(const WindowConfig& cfg);
  // Destroys a window made with create_window.
  void close_window(const std::string& label);
  // Sends an event to every page of the application. Any thread.
  void emit(const std::string& event, const json& payload);
  // Raises the exit request and then the exit event; the loop ends after them.
  void exit(int code);
  // Starts a new instance of the executable and ends this one without the exit events.
  void restart();
  // Gives up the single-instance name so a new instance started now becomes the primary one
  // instead of forwarding itself to this dying process.
  void release_instance_name();
  // Keeps only the arguments that are links (the desktop entry passes an opened URL).
  void set_launch_args(int argc, char** argv);
  // Links the application was started with (consumed by the first call).
  std::vector<std::string> take_launch_urls();

  std::string origin() const;  // "korvi-app://localhost"
  std::string executable_path() const;
  // <bundle>/Contents/Resources, or next to the executable; an error when the program's own path
  // can't be read.
  result<std::string> resource_dir() const;
  result<std::string> app_data_dir() const;

  [[noreturn]] static void fatal(const std::string& message);

  struct impl;

 private:
  std::unique_ptr<impl> p_;
  mutable std::mutex state_mu_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

// The resource directory of the executable at `exe` (see App::resource_dir).
result<std::string> resource_dir_of(const std::string& exe);

}  // namespace korvi::fw
