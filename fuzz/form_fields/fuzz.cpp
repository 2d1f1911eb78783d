// Text users type or paste into the stand-in's forms, however long or deeply bracketed: each form's
// handler answers with a reply (never a server error, never an exception) and the reply is JSON
// the page can read. The input names a form, then a head, a run repeated up to a few hundred
// thousand times and a tail, so that long and deeply nested texts are reached from small inputs.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>

#include "app.hpp"
#include "check.hpp"
#include "handlers/index.hpp"

using namespace korvi_api;

namespace {

struct World {
  App app;
  User user{"u_fuzz", "fuzz@korvi.test", "Fuzz"};
  World() {
    auto store = Store::open("");
    FUZZ_CHECK(store.ok());
    app.store = std::move(*store);
    FUZZ_CHECK(app.store->add_user({user, ""}));
  }

  Reply call(const char* handler, const std::string& method, const std::string& body,
             std::map<std::string, std::string> params = {}) {
    Request req;
    req.method = method;
    req.body = body;
    req.params = std::move(params);
    req.user = user;
    return handlers::handler_index().at(handler)(app, req);
  }
};

std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

void check_reply(const Reply& r) {
  FUZZ_CHECK(r.status != 500);
  if (r.content_type == "application/json" && !r.body.empty()) FUZZ_CHECK(!json::parse(r.body, nullptr, false).is_discarded());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static World w;
  FuzzedDataProvider in(data, size);
  const int form = in.ConsumeIntegralInRange(0, 9);
  const size_t times = in.ConsumeIntegralInRange<size_t>(0, 300000);
  const std::string head = in.ConsumeRandomLengthString(64);
  const std::string run = in.ConsumeRandomLengthString(16);
  const std::string tail = in.ConsumeRemainingBytesAsString();
  std::string text = head;
  for (size_t i = 0; i < times && text.size() < (1u << 20); ++i) text += run;
  text += tail;

  const std::string pw = "abcd EFGH 1234 ijkl MNOP 5678";
  switch (form) {
    case 0: {
      // A chat message checked before sharing.
      json seed = {{"email", w.user.email},
                   {"conversations", json::array({{{"title", "f"}, {"messages", json::array({{{"role", "user"}, {"content", text}}})}}})}};
      Reply made = w.call("control_seed", "POST", dumped(seed));
      FUZZ_CHECK(made.status == 200);
      std::string conv = json::parse(made.body)["conversation_ids"][0];
      check_reply(w.call("share_chat_check", "POST", "{}", {{"conversation", conv}}));
      w.call("delete_conversation", "DELETE", "", {{"conversation", conv}});
      break;
    }
    case 1:
      check_reply(w.call("connect_shopify", "POST", dumped({{"shop", text}, {"access_token", "shpat_x"}})));
      FUZZ_CHECK(w.app.store->put_setting(w.user.id, "sites", json::object()));  // one kept site at a time
      break;
    case 2:
      check_reply(w.call("connect_wordpress", "POST", dumped({{"url", text}, {"username", "ann"}, {"app_password", pw}})));
      FUZZ_CHECK(w.app.store->put_setting(w.user.id, "sites", json::object()));
      break;
    case 3:
      check_reply(w.call("preview_snippet", "POST", dumped({{"text", text}})));
      break;
    case 4: {
      // The same text as a header and a setting of a well-formed block.
      json block = {{"mcpServers", {{"a", {{"url", "https://mcp.example.com"}, {"headers", {{"Authorization", text}}}}},
                                    {"b", {{"command", "npx"}, {"args", {text}}, {"env", {{"API_KEY", text}}}}}}}};
      check_reply(w.call("preview_snippet", "POST", dumped({{"text", dumped(block)}})));
      break;
    }
    case 5:
      check_reply(w.call("set_home_routine", "PUT", dumped({{"scene", text}, {"time", text}, {"days", "daily"}})));
      break;
    case 6:
      check_reply(w.call("set_outlook_client", "POST", dumped({{"client_id", text}})));
      break;
    case 7:
      check_reply(w.call("import_shared_chat", "POST", dumped({{"token", text}})));
      break;
    case 8:
      check_reply(w.call("start_analyst_scan", "POST",
                         dumped({{"conversation_id", "c1"}, {"handle", text}, {"posts", 5}, {"message_id", "m1"}, {"card_index", 0}})));
      break;
    case 9:
      // The text as a whole body, where a handler reads the body itself.
      check_reply(w.call("cloud_films", "POST", text, {{"sub", "status"}}));
      check_reply(w.call("preview_snippet", "POST", text));
      break;
  }
  return 0;
}
