/*
 * Starts the application and stays in its main loop until the process ends. The configuration is
 * built first, on a thread of its own, and the app is created from it. Managed state, the command
 * table with its gate, and the window and setup handlers are then registered before the loop is
 * entered, since handlers look state up by type.
 */
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>

#include "../context/config.hpp"
#include "../framework/command.hpp"
#include "../framework/tray_icon.hpp"
#include "../glow/glow.hpp"
#include "../speech/speech.hpp"
#include "../updates/updates.hpp"
#include "dispatcher.hpp"
#include "events.hpp"
#include "outside.hpp"
#include "setup.hpp"
#include "backend.hpp"
#include "deep_link.hpp"
#include "shell_token.hpp"

namespace korvi {

namespace {

// Carries the assets to the thread and the context back. It needs no lock, because the caller
// reads the result only after the join.
struct ContextJob {
  const context::AssetTable* assets;
  std::optional<context::AppContext> out;
};

// The context is large constant data; build it on a thread with a generous stack, as the
// main thread waits.
context::AppContext build_context_on_thread(const context::AssetTable& assets) {
  ContextJob job{&assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t th;
  int rc = pthread_create(
      &th, &attr,
      [](void* d) -> void* {
        pthread_setname_np(pthread_self(), "korvi-context");
        auto* job = static_cast<ContextJob*>(d);
        // An exception that left the thread function would end the process through std::terminate,
        // so it is caught here, printed and turned into exit code 101.
        try {
          job->out = context::build_app_context(*job->assets);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "building the generated application context panicked: %s\n", e.what());
          std::fflush(stderr);
          // _Exit skips exit handlers and static destructors while the main thread is still
          // waiting; it need not flush stdio either, hence the fflush before it.
          std::_Exit(101);
        } catch (...) {
          std::fprintf(stderr, "building the generated application context panicked\n");
          std::fflush(stderr);
          std::_Exit(101);
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error number instead of setting errno, so rc is what strerror gets.
  if (rc != 0) fw::App::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(th, nullptr);
  // The optional is filled by now: the thread either stored a context or ended the process.
  return std::move(*job.out);
}

}  // namespace

void run(int argc, char** argv) {
  // Many GPU and compositor stacks leave a WebKitGTK window blank with the DMA-BUF renderer; an
  // explicit user setting (including =0) is respected.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

  // Being static, ctx can be used by the lambdas below without a capture. It is constructed before
  // app and so destroyed after it.
  static context::AppContext ctx = build_context_on_thread(context::embedded_assets());
  static fw::App app([] {
    fw::AppOptions o = context::app_options(ctx);
    o.open_outside = [](const std::string& url) { open_outside(ctx, url); };
    o.on_download = [](const fw::DownloadNews& news) { report_download(app, ctx.product_name, news); };
    return o;
  }());
  // Features read the compiled-in configuration as managed state; it lives as long as the process.
  app.manage(std::shared_ptr<context::AppContext>(&ctx, [](context::AppContext*) {}));
  app.set_launch_args(argc, argv);
  app.set_icon(fw::app_icon_png());
  // The benchmarks (bench/) time the main window's page with a script of theirs.
  if (const char* bench = std::getenv("KORVI_BENCH_SCRIPT")) {
    std::ifstream in(bench);
    app.add_page_script("main", std::string(std::istreambuf_iterator<char>(in), {}));
  }

  app.manage(std::make_shared<UpdateState>());
  app.manage(std::make_shared<ApiProcess>());
  app.manage(std::make_shared<KeepInMenuBar>());
  auto glow = std::make_shared<GlowState>();
  // The token must be in place before the loop runs setup, which hands the same value to the
  // backend in its environment.
  glow->shell_token = make_shell_token();
  glow::init_state(*glow);
  app.manage(glow);
  app.manage(std::make_shared<PendingLink>());

  fw::AppFacts facts{ctx.product_name, ctx.version, ctx.identifier,
                     [](const std::string& url) { return context::opener_url_allowed(ctx.capability, url); }};
  const fw::Commands rows = all_commands(facts, speech::register_speech(app));
  // The rows marked for the main window are granted in ctx.capability, the same object the gate
  // below consults on each call.
  context::grant_main_window(ctx.capability, fw::names_with(rows, fw::Access::main_window));
  app.add_commands(rows);
  app.set_command_gate([](const std::string& key, const std::string& window, bool local) -> std::optional<std::string> {
    const auto gate = context::check_command(ctx.capability, key, window, local);
    // No value lets the command through; a text is the reason for refusing it.
    if (gate == context::Gate::allowed) return std::nullopt;
    return context::gate_error(gate, key);
  });
  app.on_window_close(on_window_close);
  app.set_setup(setup);

  // std::exit never returns to the caller, and it destroys the static app and ctx on the way out.
  std::exit(app.run(on_run_event));
}

}  // namespace korvi
