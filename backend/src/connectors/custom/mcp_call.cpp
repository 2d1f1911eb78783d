/*
 * Checks a tool call against the user's stored record of an MCP server, then sends it down one of
 * two paths: an HTTP session for a server at an address, or a program started on a detached thread
 * for a stdio one. The checks come first, so a refused call starts nothing. Either way the outcome
 * reaches the caller's callback as an McpCalled. The record holds only the names of headers and
 * settings, so two helpers read the values from the secrets when a call needs them.
 */
#include "connectors/custom/mcp_call.hpp"

#include <glib.h>

#include <thread>

#include "handlers/common.hpp"
#include "connectors/custom/custom_store.hpp"
#include "handlers/index.hpp"
#include "connectors/custom/mcp_stdio.hpp"
#include "handlers/secrets.hpp"
#include "work/timer.hpp"
#include "work/voice.hpp"

namespace korvi_api::handlers {

namespace {

constexpr unsigned kStdioCallMs = 120000;

// The tool is refused before anything is started; the caller still hears on the loop.
void refuse(const std::string& why, std::function<void(McpCalled)> done) {
  run_on(server_context(), [why, done = std::move(done)] {
    McpCalled out;
    out.detail = why;
    done(std::move(out));
  });
}

}  // namespace

McpEndpoint mcp_endpoint_of(App& app, const std::string& user, const json& stored) {
  McpEndpoint ep;
  ep.url = text_of(stored, "url");
  ep.event_stream = text_of(stored, "transport") == "sse";
  for (const auto& n : stored.value("header_names", json::array())) {
    if (!n.is_string()) continue;
    // A name whose secret is not found is left out rather than sent empty, so the server sees no
    // such header.
    if (auto v = read_secret(app, user, custom_secret_name(stored, "header:" + n.get<std::string>()))) ep.headers.emplace_back(n, *v);
  }
  return ep;
}

std::vector<std::pair<std::string, std::string>> mcp_settings_env(App& app, const std::string& user, const json& stored) {
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& n : stored.value("env_names", json::array())) {
    if (!n.is_string()) continue;
    if (auto v = read_secret(app, user, custom_secret_name(stored, "env:" + n.get<std::string>()))) env.emplace_back(n, *v);
  }
  return env;
}

void mcp_call_tool(App& app, const std::string& user, const std::string& server_id, const std::string& tool, const json& arguments,
                   std::function<void(McpCalled)> done) {
  // state is a local copy, and s and t point into it, so nothing that runs later may keep these
  // pointers.
  json state = custom_state(app, user);
  const json* s = find_custom(state, "mcp", server_id);
  if (!s) return refuse("That server isn't one of your connectors.", std::move(done));
  if (s->value("status", "") != "connected") return refuse(s->value("name", "") + " isn't connected.", std::move(done));
  const json* t = nullptr;
  if (s->contains("tools") && (*s)["tools"].is_array())
    for (const auto& x : (*s)["tools"])
      if (x.is_object() && x.value("name", "") == tool) t = &x;
  if (!t) return refuse(s->value("name", "") + " has no tool called " + tool + ".", std::move(done));
  // A tool record without the flag counts as switched on.
  if (!t->value("enabled", true)) return refuse("The tool " + tool + " is switched off.", std::move(done));
  if (text_of(*s, "transport") != "stdio") return mcp_call_tool_at(app, mcp_endpoint_of(app, user, *s), tool, arguments, std::move(done));
  // A local command runs only as the user confirmed it.
  if (!s->value("confirmed", false) || text_of(*s, "confirmed_line") != text_of(*s, "command_line"))
    return refuse("Its command needs your confirmation first.", std::move(done));
  std::vector<std::string> argv = s->value("argv", std::vector<std::string>{});
  auto env = mcp_settings_env(app, user, *s);
  // The thread may outlive this function, so it holds its own reference to the context and drops
  // it after posting the result.
  GMainContext* ctx = g_main_context_ref(server_context());
  // Everything the thread uses is copied in, with the secrets already read on the calling thread;
  // it touches neither app nor the stored record.
  std::thread([=, done = std::move(done)] {
    McpCalled got = call_stdio_tool(argv, env, tool, arguments, kStdioCallMs);
    run_on(ctx, [done, got = std::move(got)] { done(got); });
    g_main_context_unref(ctx);
  }).detach();
}

// Test control: calls one tool for the account named in the body and answers with what came back.
KORVI_HANDLER(control_mcp_call)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto r = control_user(app, body, user)) return *r;
  Reply r;
  r.later = [&app, id = user.id, server = text_of(body, "server"), tool = text_of(body, "tool"),
             args = body.value("arguments", json::object())](Answer answer) {
    mcp_call_tool(app, id, server, tool, args, [answer](McpCalled got) {
      answer([got] { return ok_json({{"ok", got.ok}, {"detail", got.detail}, {"result", got.result}}); });
    });
  };
  return r;
}

}  // namespace korvi_api::handlers
