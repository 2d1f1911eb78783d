/*
 * Picks the AI service that answers a chat post and gathers what it is asked: model, output limit,
 * instructions, history and tools. service_reply does this in one pass, and the start function it
 * returns carries its own copy of the result into start_run. The handlers further down read and
 * change the settings that pass relies on: "ai_server" holds the model server's address and
 * "ai_models" maps a provider to the model saved for it, while keys come from the secret store
 * under the provider's name. Handlers that must ask a service for its models return a Reply whose
 * `later` part answers once the list arrives.
 */
#include "conversation/ai/ai_service.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "conversation/ai/ai_client.hpp"
#include "conversation/ai/ai_run.hpp"
#include "work/timer.hpp"
#include "work/voice.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "handlers/secrets.hpp"

namespace korvi_api::handlers {

namespace {

// One row for each service reached with a key. `provider` is at once the name requests use, the
// name its secret is read under and the key into "ai_models", so changing it cuts off what users
// have saved. `cap_field` is handed on in AiAsk, as the services name their output limit
// differently.
struct Keyed {
  const char* provider;
  const char* name;
  const char* base;
  AiWire wire;
  const char* cap_field;
  // The model used when the user named none: for the levels "fastest", "auto" and "most_capable".
  const char* models[3];
};

// Order matters here: services_of walks the rows from the top and choose takes the first service
// found, so a user with both an OpenAI and an xAI key gets OpenAI under Auto.
const Keyed kKeyed[] = {
    {"anthropic", "Anthropic", "https://api.anthropic.com", AiWire::anthropic_messages, "max_tokens",
     {"claude-haiku-4-5", "claude-sonnet-4-5", "claude-opus-4-1"}},
    {"openai", "OpenAI", "https://api.openai.com", AiWire::chat_completions, "max_completion_tokens",
     {"gpt-4.1-mini", "gpt-4.1", "gpt-4.1"}},
    {"xai", "xAI", "https://api.x.ai", AiWire::chat_completions, "max_tokens", {"grok-3-mini", "grok-3", "grok-3"}},
};

// The pointer leads into the constant table, so it stays valid. "local", "auto" and unknown names
// give null, and callers use that to tell a keyed service from the rest.
const Keyed* keyed(const std::string& provider) {
  for (const auto& k : kKeyed)
    if (provider == k.provider) return &k;
  return nullptr;
}

// A model server's address as it is kept: http or https, a host of this computer, an optional
// port, and no path but an optional "/v1" (the API's own paths add it). Anything else is refused,
// so the setting can never send chats off this computer.
std::optional<std::string> server_address(std::string text) {
  text.erase(0, text.find_first_not_of(" \t\r\n"));
  // On blank text the search finds nothing and returns npos; adding 1 wraps it to 0, so the erase
  // still starts inside the empty string.
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  // The scheme has to be added before parsing: in "localhost:8080" the parser would take
  // "localhost" for the scheme.
  if (text.find("://") == std::string::npos) text = "http://" + text;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  // The getters return pointers owned by `uri`, so everything needed is copied or tested before
  // the unref below.
  std::string scheme = g_uri_get_scheme(uri);
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  std::string path = g_uri_get_path(uri);
  int port = g_uri_get_port(uri);
  bool plain = !g_uri_get_userinfo(uri) && !g_uri_get_query(uri) && !g_uri_get_fragment(uri);
  g_uri_unref(uri);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (host != "127.0.0.1" && host != "localhost" && host != "::1") return std::nullopt;
  if (!plain || (path != "" && path != "/" && path != "/v1" && path != "/v1/")) return std::nullopt;
  std::string out = scheme + "://" + (host == "::1" ? "[::1]" : host);
  // GLib reports -1 when the address names no port; the scheme's default then applies.
  if (port > 0) out += ":" + std::to_string(port);
  return out;
}

// Expects an address that has been through server_address. No key is set, and `wire` keeps the
// default of AiService.
AiService local_service(const std::string& address) {
  AiService s;
  s.provider = "local";
  s.name = "The model server at " + address;
  s.base = address;
  s.local = true;
  return s;
}

std::optional<AiService> keyed_service(App& app, const std::string& user, const Keyed& k) {
  // A missing key and an empty one both mean that the user doesn't have this service.
  auto key = read_secret(app, user, k.provider);
  if (!key || key->empty()) return std::nullopt;
  AiService s;
  s.provider = k.provider;
  s.name = k.name;
  // The base address can be replaced only when test control is on and a replacement is set;
  // otherwise the table's address is used.
  s.base = app.opts.test_control && !app.opts.ai_base_url.empty() ? app.opts.ai_base_url : k.base;
  s.key = *key;
  s.wire = k.wire;
  return s;
}

// Every service the user has, keyed ones first.
std::vector<AiService> services_of(App& app, const std::string& user) {
  std::vector<AiService> out;
  for (const auto& k : kKeyed)
    if (auto s = keyed_service(app, user, k)) out.push_back(*s);
  if (auto s = service_named(app, user, "local")) out.push_back(*s);
  return out;
}

// Who answers: the provider the picker names when it has a key; under Auto a model named from
// the model server's list goes to the model server; otherwise the first service the user has.
std::optional<AiService> choose(App& app, const std::string& user, const std::string& provider, bool named) {
  // A provider without a key or address doesn't end the search: asking for "openai" with only an
  // Anthropic key saved falls through to Anthropic.
  if (provider != "auto")
    if (auto s = service_named(app, user, provider)) return s;
  if (named)
    if (auto s = service_named(app, user, "local")) return s;
  auto all = services_of(app, user);
  if (all.empty()) return std::nullopt;
  return all.front();
}

// A missing or malformed record reads as an empty object, so callers can look up or set a provider
// without checking the type first.
json chosen_models(App& app, const std::string& user) {
  auto v = app.store->setting(user, "ai_models");
  return v && v->is_object() ? *v : json::object();
}

// The chat so far as the service reads it: the summary of older messages (when the chat was
// summarized) joins the standing instructions, and the newer messages follow word for word,
// newest last, within a budget. Korvi's built-in stand-in replies are left out: they answered
// nothing. Turns of one speaker in a row are joined, since not every service takes them apart.
void add_history(App& app, const std::string& user, const std::string& conversation,
                 const std::vector<std::string>& left_out, AiAsk& ask) {
  // Counted in bytes of message content; the summary and the blank lines between joined messages
  // are not counted.
  constexpr size_t kBudget = 60000;
  auto conv = app.store->get("conversation", user, conversation);
  json memory = conv ? conv->value("memory", json::object()) : json::object();
  if (!memory.is_object()) memory = json::object();
  std::string through = text_of(memory, "through");
  std::string summary = text_of(memory, "summary");
  auto messages = app.store->list("message", user, conversation);
  size_t first = 0;
  // `through` is the id of the last message the summary covers, so the history starts right after
  // it. If that message is no longer in the chat, `first` stays 0 and all messages are considered
  // alongside the summary.
  if (!through.empty())
    for (size_t i = 0; i < messages.size(); ++i)
      if (text_of(messages[i], "id") == through) first = i + 1;
  std::vector<AiTurn> turns;
  size_t used = 0;
  // Walks from the newest message back, so the budget is spent on the latest ones. Testing before
  // decrementing keeps the unsigned index from wrapping when `first` is 0.
  for (size_t i = messages.size(); i-- > first;) {
    const json& m = messages[i];
    std::string role = text_of(m, "role");
    std::string content = text_of(m, "content");
    if ((role != "user" && role != "assistant") || content.empty()) continue;
    if (std::find(left_out.begin(), left_out.end(), text_of(m, "id")) != left_out.end()) continue;
    if (role == "assistant" && text_of(m.value("route", json::object()), "model") == "korvi-local") continue;
    // Stops instead of skipping, so the history has no gap: with 50000 bytes used, a 12000-byte
    // message ends the walk even if shorter ones come before it. The first message taken is
    // exempt, so a very long latest message still goes out whole.
    if (used + content.size() > kBudget && !turns.empty()) break;
    used += content.size();
    // The walk goes backwards, so this message is older than the turn it joins and its text goes
    // in front.
    if (!turns.empty() && turns.back().role == role)
      turns.back().content = content + "\n\n" + turns.back().content;
    else
      turns.push_back({role, content, {}, {}});
  }
  while (!turns.empty() && turns.back().role == "assistant") turns.pop_back();  // it must open with the user
  // Until this point the back of `turns` is the oldest turn, which is why the loop above trims
  // leading assistant turns from the back. Reversing first would make it drop the newest ones.
  std::reverse(turns.begin(), turns.end());
  ask.turns = std::move(turns);
  if (!summary.empty()) ask.system += "\n\nEarlier in this chat (summarized):\n" + summary;
}

std::string standing_instructions(App& app, const std::string& user) {
  std::string text =
      "You are Korvi, the assistant of the Korvi Control desktop app. Answer helpfully and to the point, in "
      "Markdown.";
  auto p = app.store->setting(user, "personalization");
  // Limited to 1500 because this text is sent along with each reply; blank instructions add no
  // heading.
  std::string custom = p ? cut_text(text_of(*p, "custom_instructions"), 1500) : "";
  if (custom.find_first_not_of(" \t\r\n") != std::string::npos)
    text += "\n\nThe user's instructions for every chat:\n" + custom;
  return text;
}

// `picked_model` is present only when the model the user named is the one being asked; `chosen_by`
// is "you" as soon as the caller says the user decided.
json route_of(const AiService& s, const std::string& model, bool picked, bool by_user) {
  json r = {{"provider", s.provider}, {"model", model}, {"label", model}, {"chosen_by", by_user ? "you" : "auto"}};
  if (picked) r["picked_model"] = model;
  return r;
}

Reply no_service(const std::string& provider) {
  if (provider == "local") return error_reply(404, "No model server on this computer is set up.");
  if (keyed(provider)) return error_reply(404, "No key for that AI service is saved on this computer.");
  return error_reply(404, "Korvi doesn't know that AI service.");
}

json models_json(const std::vector<AiModel>& models) {
  json out = json::array();
  for (const auto& m : models) out.push_back({{"id", m.id}, {"name", m.name}});
  return out;
}

}  // namespace

// Settings and secrets are read on each call, so a key or address that was just saved or removed
// counts from the next request. "auto" gives none, as it is no service of its own.
std::optional<AiService> service_named(App& app, const std::string& user, const std::string& provider) {
  if (provider == "local") {
    auto address = model_server_of(app, user);
    return address ? std::optional(local_service(*address)) : std::nullopt;
  }
  const Keyed* k = keyed(provider);
  return k ? keyed_service(app, user, *k) : std::nullopt;
}

std::optional<std::string> model_server_of(App& app, const std::string& user) {
  auto v = app.store->setting(user, "ai_server");
  std::string url = v ? text_of(*v, "url") : "";
  if (url.empty()) return std::nullopt;
  return server_address(url);  // checked again: a record from elsewhere must not reach off this computer
}

std::optional<ServiceReply> service_reply(App& app, const std::string& user, const std::string& conversation,
                                          const json& body, const std::vector<std::string>& left_out) {
  std::string provider = body.value("provider", "auto");
  // A missing or null model counts as none named. The limit of 200 matches what set_model_choice
  // accepts.
  std::string named = body.contains("model") && body["model"].is_string() ? cut_text(body["model"].get<std::string>(), 200) : "";
  auto service = choose(app, user, provider, !named.empty());
  if (!service) return std::nullopt;
  // The named model is used only if the service it was meant for answers. If "openai" with
  // "gpt-4.1" falls through to Anthropic, `picked` is false and Anthropic is asked for one of its
  // own models.
  bool picked = !named.empty() && (provider == service->provider || (provider == "auto" && service->local));
  AiAsk ask;
  if (picked) {
    ask.model = named;
  } else {
    // The saved choice comes before the level. A model server has no row in the table, so without
    // a saved choice its model stays empty here.
    ask.model = text_of(chosen_models(app, user), service->provider.c_str());
    const Keyed* k = keyed(service->provider);
    if (ask.model.empty() && k) {
      std::string level = body.value("level", "auto");
      // Any level other than "fastest" and "most_capable" takes the middle entry: for OpenAI,
      // "fastest" gives "gpt-4.1-mini" and "auto" gives "gpt-4.1".
      ask.model = k->models[level == "fastest" ? 0 : level == "most_capable" ? 2 : 1];
    }
  }
  if (const Keyed* k = keyed(service->provider)) ask.cap_field = k->cap_field;
  int cap = body.contains("max_output_tokens") && body["max_output_tokens"].is_number_integer()
                ? body["max_output_tokens"].get<int>()
                : 1600;
  // Out-of-range limits are pulled in rather than refused: 0 becomes 1 and 20000 becomes 8192.
  ask.max_tokens = std::clamp(cap, 1, 8192);
  // Must come before add_history, which appends the summary to this text.
  ask.system = standing_instructions(app, user);
  add_history(app, user, conversation, left_out, ask);

  ServiceReply reply;
  reply.provider = service->provider;
  reply.route = route_of(*service, ask.model, picked, provider != "auto" || picked);
  RunSetup setup{*service, ask, reply.route, user, conversation, {}};
  // offered_tools adds the definitions to the copy of the ask inside `setup`, so it has to run
  // before the lambda below copies `setup`; adding them to the local `ask` now would have no
  // effect.
  setup.tools = offered_tools(app, user, setup.ask.tools);
  // Everything but `app` is captured by value, since start may be called after this function has
  // returned; `app` must outlive the reply.
  reply.start = [app = &app, setup](std::function<void(const json&)> emit) { return start_run(*app, setup, std::move(emit)); };
  return reply;
}

void check_ai_key(App& app, const std::string& user, const std::string& provider,
                  std::function<void(bool ok, const std::string& detail)> then) {
  const Keyed* k = keyed(provider);
  auto service = k ? keyed_service(app, user, *k) : std::nullopt;
  // The refusal is handed to the server's context instead of calling `then` directly, to keep the
  // promise that it runs on the main loop.
  if (!service) return run_on(server_context(), [then] { then(false, "No key is saved for it on this computer."); });
  list_models(app, *service, true, [then, name = service->name](const std::vector<AiModel>* models, const AiFailure& f) {
    // A null list means failure, with the reason in `f`. An empty list still counts as a working
    // key and reads "offers 0 models."
    if (!models) return then(false, f.detail);
    std::string n = std::to_string(models->size());
    then(true, "The key works: " + name + " answered and offers " + n + (models->size() == 1 ? " model." : " models."));
  });
}

KORVI_HANDLER(ai_server)(App& app, Request& req) {
  auto address = model_server_of(app, uid(req));
  return ok_json({{"url", address ? json(*address) : json(nullptr)}});
}

// Saves or clears the address of a model server on this computer that speaks the OpenAI chat API.
KORVI_HANDLER(set_ai_server)(App& app, Request& req) {
  KORVI_BODY(body, req);
  auto v = body.find("url");
  // The field must be present: leaving "url" out is an error, while null or blank text clears the
  // address.
  if (v == body.end() || !(v->is_string() || v->is_null()))
    return invalid_reply({{json::array({"body", "url"}), "Type the server's address."}});
  std::string text = v->is_string() ? v->get<std::string>() : "";
  bool clear = text.find_first_not_of(" \t\r\n") == std::string::npos;
  std::optional<std::string> address;
  if (!clear) {
    address = server_address(text);
    if (!address)
      return error_reply(422, "Use an address on this computer, like http://127.0.0.1:11434 or http://localhost:8080.");
  }
  // Clearing keeps the record with a null url, which model_server_of is meant to read as no
  // server. What is stored and returned is the tidied address, not the typed text.
  if (!app.store->put_setting(uid(req), "ai_server", {{"url", address ? json(*address) : json(nullptr)}}))
    return store_failed();
  return ok_json({{"url", address ? json(*address) : json(nullptr)}});
}

KORVI_HANDLER(model_options)(App& app, Request& req) {
  const std::string provider = req.param("provider");
  auto service = service_named(app, uid(req), provider);
  if (!service) return no_service(provider);
  json choice = chosen_models(app, uid(req)).value(provider, json(nullptr));
  App* a = &app;
  Reply r;
  // The handler has returned by the time the list arrives, so the service and the choice are
  // captured by value and `req` is not touched.
  r.later = [a, service = *service, choice](Answer answer) {
    list_models(*a, service, false, [answer, provider = service.provider, choice](const std::vector<AiModel>* models,
                                                                              const AiFailure& f) {
      if (!models) return answer([f] { return error_reply(502, f.detail); });
      json out = {{"provider", provider}, {"models", models_json(*models)}, {"choice", choice}};
      answer([out] { return ok_json(out); });
    });
  };
  return r;
}

// The model a service answers with when a chat names none; null goes back to Korvi's choice.
KORVI_HANDLER(set_model_choice)(App& app, Request& req) {
  KORVI_BODY(body, req);
  const std::string provider = req.param("provider");
  // Only the provider's name is checked, so a choice can be saved before there is a key or an
  // address for it.
  if (provider != "local" && !keyed(provider)) return no_service(provider);
  auto v = body.find("choice");
  if (v == body.end() || !((v->is_string() && !v->get<std::string>().empty() && v->get<std::string>().size() <= 200) ||
                           v->is_null()))
    return invalid_reply({{json::array({"body", "choice"}), "Name a model, or null for Korvi's choice."}});
  // The whole map is read, changed in one place and written back, which keeps the choices for
  // other providers. Null removes the entry, so service_reply goes back to the level's model for a
  // keyed service.
  json all = chosen_models(app, uid(req));
  if (v->is_null())
    all.erase(provider);
  else
    all[provider] = *v;
  if (!app.store->put_setting(uid(req), "ai_models", all)) return store_failed();
  return ok_json({{"provider", provider}, {"choice", *v}});
}

// Asks every service the user has for its models: whether it answers, how many models it offers
// and whether the chosen one is among them.
KORVI_HANDLER(model_check)(App& app, Request& req) {
  bool fresh = req.query_one("refresh") == std::optional<std::string>("true");
  auto services = services_of(app, uid(req));
  // Has to be answered here: with no services there would be no callback to bring the count below
  // to zero, and the request would stay open.
  if (services.empty()) return ok_json({{"services", json::array()}});
  json chosen = chosen_models(app, uid(req));
  App* a = &app;
  Reply r;
  r.later = [a, services, chosen, fresh](Answer answer) {
    struct Gather {
      json rows;
      size_t left;
      Answer answer;
    };
    // Shared by all the callbacks and kept alive by them. `left` starts at the full number before
    // the first request goes out, so an early answer can't finish the reply too soon. It is a
    // plain counter without a lock, so the callbacks must not run in parallel.
    auto gather = std::make_shared<Gather>(Gather{json::array(), services.size(), answer});
    // One empty row per service lets each callback write to its own index, so the rows keep the
    // order of `services` whichever answers first.
    for (size_t i = 0; i < services.size(); ++i) gather->rows.push_back(nullptr);
    for (size_t i = 0; i < services.size(); ++i) {
      const AiService& s = services[i];
      json choice = chosen.value(s.provider, json(nullptr));
      list_models(*a, s, fresh, [gather, i, provider = s.provider, choice](const std::vector<AiModel>* models,
                                                                        const AiFailure& f) {
        json row = {{"provider", provider}, {"ok", models != nullptr}, {"choice", choice}};
        if (models) {
          row["models"] = models->size();
          // "offered" appears only when a model was chosen; without a choice there is nothing to
          // look for.
          if (choice.is_string())
            row["offered"] = std::any_of(models->begin(), models->end(),
                                         [&](const AiModel& m) { return m.id == choice.get<std::string>(); });
        } else {
          row["detail"] = f.detail;
        }
        gather->rows[i] = row;
        // The last callback sends the reply, so one that succeeds or fails must still count down,
        // and a slow service holds up the whole answer.
        if (--gather->left == 0) gather->answer([rows = gather->rows] { return ok_json({{"services", rows}}); });
      });
    }
  };
  return r;
}

}  // namespace korvi_api::handlers
