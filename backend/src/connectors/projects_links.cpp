// What each project's chats may use of the user's connections: the Google account and its
// properties, one site per platform, one account per multi-account connector, the home devices
// and the connectors. Everyday chats use the defaults; the choices live in the user's
// "project_links" setting, one object per project.
#include <algorithm>
#include <set>

#include "handlers/common.hpp"
#include "connectors/connector_accounts.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr const char* kSetting = "project_links";
// The one kind whose account id is typed in instead of being chosen from a list. accounts_view
// offers it whether or not any connector is present.
constexpr const char* kMetaAds = "mcp:meta_ads";
// These two arrays are read by the same index, so a new platform needs an entry at the same place
// in both. The ids also serve as connector names and as keys under "sites".
const char* const kPlatforms[] = {"wix", "wordpress", "shopify"};
const char* const kPlatformNames[] = {"Wix", "WordPress", "Shopify"};

// "field" is the key in the stored settings, "product" is what an account's products list must
// contain for the field to have options, and "label" begins each option's text.
struct GoogleField {
  const char* field;
  const char* product;
  const char* label;
};
const GoogleField kGoogleFields[] = {
    {"ga_property", "analytics", "Analytics property"},        {"sc_site", "search_console", "Search Console site"},
    {"gbp_location", "business_profile", "Business Profile location"}, {"yt_channel", "youtube", "YouTube channel"},
    {"ads_customer_id", "ads", "Google Ads account"},
};

// Anything stored that is not an object is treated as no choices at all.
json all_links(App& app, const std::string& user) {
  auto v = app.store->setting(user, kSetting);
  return v && v->is_object() ? *v : json::object();
}

// One project together with the whole setting it belongs to. mine() returns a reference into "all"
// and creates the entry when it is missing, so edits made through it are what save() writes.
struct Place {
  json project;
  json all;  // every project's choices
  json& mine() { return all[text_of(project, "id")]; }
  bool general() const { return project.value("is_general", false); }
};

std::optional<Place> place_of(App& app, Request& req, Reply& refusal) {
  // The id's form is checked before any lookup, and both failures give the same 404. The refusal
  // is filled in only when no Place is returned.
  const std::string& id = req.param("project");
  auto p = valid_id(id) ? find_project(app, uid(req), id) : std::nullopt;
  if (!p) {
    refusal = error_reply(404, "That project doesn't exist");
    return std::nullopt;
  }
  Place place{*p, all_links(app, uid(req))};
  // Gives a new project an empty object, so that the views and setters can read and write keys in
  // it. Nothing is stored until a setter saves.
  if (!place.mine().is_object()) place.mine() = json::object();
  return place;
}

// Writes the choices of all the user's projects, so place.all must still hold the other projects'
// entries.
bool save(App& app, Request& req, const Place& place) { return app.store->put_setting(uid(req), kSetting, place.all); }

// Runs `act` on the project named in the path; 404 when it is not the user's.
template <typename Act>
Reply with_place(App& app, Request& req, Act act) {
  Reply refusal;
  auto place = place_of(app, req, refusal);
  return place ? act(*place) : refusal;
}

// Stores the choice after a change and answers with the part's view.
template <typename View>
Reply saved(App& app, Request& req, Place& place, View view) {
  // The view is built only after a successful write, from the same changed Place, so the reply
  // shows the new choice without reading the setting again.
  if (!save(app, req, place)) return store_failed();
  return ok_json(view(app, req, place));
}

// The choice {ref, label} of one of the offered options, named by its id; none when not offered.
std::optional<json> offered(const json& options, const std::string& ref, const std::optional<std::string>& label) {
  // The options act as the list of allowed ids. A non-empty label from the caller wins and is cut
  // to 200; otherwise the option's own label is used.
  for (const auto& o : options)
    if (o["id"] == ref) return json{{"ref", ref}, {"label", label && !label->empty() ? json(cut_text(*label, 200)) : o["label"]}};
  return std::nullopt;
}

// The ids that projects other than this one chose under `part` / `key`.
std::set<std::string> used_elsewhere(const Place& place, const char* part, const std::string& key) {
  // Choices come in two shapes: Google fields are plain strings, sites are {ref, label} objects.
  // Both end up as bare ids here. This project's own choice is skipped, so it stays among its
  // options and can be chosen again.
  std::set<std::string> used;
  for (auto& [project, links] : place.all.items()) {
    if (project == text_of(place.project, "id") || !links.is_object() || !links.contains(part)) continue;
    const json& v = links[part];
    if (!v.is_object() || !v.contains(key)) continue;
    if (v[key].is_string()) used.insert(v[key].get<std::string>());
    else if (v[key].is_object()) used.insert(text_of(v[key], "ref"));
  }
  return used;
}

json accounts_of(App& app, const std::string& user, const std::string& connector) {
  json all = connector_accounts_of(app, user);
  // A connector the user does not have gives an empty list, which lets callers loop without a
  // check.
  return all.contains(connector) ? all[connector]["accounts"] : json::array();
}

// A nickname wins over the account's label, which is used only when the nickname is empty.
std::string shown_name(const json& account) {
  std::string nick = text_of(account, "nickname");
  return nick.empty() ? text_of(account, "label") : nick;
}

// ---- Google ----

json google_view(App& app, Request& req, Place& place) {
  // Works in stages: list the accounts, lay the stored choices over the defaults, find the account
  // in effect, then build options from that account's products.
  json accounts = json::array();
  json stored = accounts_of(app, uid(req), "google");
  for (const auto& a : stored)
    accounts.push_back({{"id", a["ref"]}, {"email", a["label"]}, {"is_default", a["is_default"]}, {"status", a["status"]}});
  // Every known key starts as null, and the loop below copies only keys already present. The reply
  // therefore has the same keys each time, and an unknown stored key never reaches it.
  json settings = {{"account_id", nullptr}, {"ads_login_customer_id", nullptr}};
  for (const auto& f : kGoogleFields) settings[f.field] = nullptr;
  json saved = place.mine().value("google", json::object());
  for (auto& [k, v] : saved.items())
    if (settings.contains(k)) settings[k] = v;
  std::optional<json> effective;
  // A chosen account is the only candidate, so if it is no longer connected, none is in effect.
  // Without a choice, only the general project falls back to the default account; other projects
  // get none.
  for (const auto& a : stored)
    if (settings["account_id"].is_string() ? a["ref"] == settings["account_id"] : (place.general() && a["is_default"] == true))
      effective = a;
  json options = json::object();
  json products = effective ? effective->value("products", json::array()) : json::array();
  for (const auto& f : kGoogleFields) {
    // Set before the skip below, so a field without the product still appears with an empty list.
    options[f.field] = json::array();
    if (!effective || std::find(products.begin(), products.end(), f.product) == products.end()) continue;
    auto used = used_elsewhere(place, "google", f.field);
    std::string email = text_of(*effective, "label");
    // Makes up to two options per field, leaving out those another project has taken. For an
    // account whose ref is "g1", the analytics ids are "analytics/g1-1" and "analytics/g1-2".
    for (int n = 1; n <= 2; ++n) {
      std::string id = std::string(f.product) + "/" + text_of(*effective, "ref") + "-" + std::to_string(n);
      if (!used.count(id)) options[f.field].push_back({{"id", id}, {"label", std::string(f.label) + " " + std::to_string(n) + " · " + email}});
    }
  }
  return {{"is_general", place.general()},
          {"accounts", accounts},
          {"settings", settings},
          {"effective_account", effective ? json{{"email", (*effective)["label"]}, {"products", products}} : json(nullptr)},
          {"options", options},
          {"errors", json::object()}};
}

}  // namespace

KORVI_HANDLER(project_google)(App& app, Request& req) {
  return with_place(app, req, [&](Place& place) { return ok_json(google_view(app, req, place)); });
}

KORVI_HANDLER(set_project_google)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  json choices = json::object();
  std::vector<std::string> fields = {"account_id", "ads_login_customer_id"};
  for (const auto& f : kGoogleFields) fields.push_back(f.field);
  // Only fields that yield a value enter "choices"; null is kept as an explicit null and text is
  // cut to 200.
  for (const auto& f : fields)
    if (auto v = check.str_or_null(f)) choices[f] = v->is_string() ? json(cut_text(v->get<std::string>(), 200)) : json(nullptr);
  if (!check.ok()) return check.reply();
  // A null or absent account needs no check. A named one must be among the connected accounts, or
  // nothing is stored.
  if (choices.contains("account_id") && choices["account_id"].is_string()) {
    bool known = false;
    for (const auto& a : accounts_of(app, uid(req), "google")) known = known || a["ref"] == choices["account_id"];
    if (!known) return invalid_reply({{json::array({"body", "account_id"}), "That Google account isn't connected."}});
  }
  return with_place(app, req, [&](Place& place) {
    // Replaces the whole Google part instead of merging, so a field left out of the request loses
    // its earlier choice.
    place.mine()["google"] = choices;
    return saved(app, req, place, google_view);
  });
}

namespace {

// ---- Sites ----

json sites_view(App& app, Request& req, Place& place) {
  json platforms = json::object();
  json chosen = place.mine().value("sites", json::object());
  for (size_t i = 0; i < std::size(kPlatforms); ++i) {
    const std::string id = kPlatforms[i];
    // A site belongs to one project at a time: those chosen elsewhere are dropped from the
    // options, while this project's own site stays.
    auto used = used_elsewhere(place, "sites", id);
    json options = json::array();
    for (const auto& a : accounts_of(app, uid(req), id))
      if (!used.count(text_of(a, "ref")))
        options.push_back({{"id", a["ref"]}, {"label", shown_name(a)}, {"url", a.value("url", json(nullptr))}});
    // "chosen" comes from the stored choice, not from the options, so it is shown even if that
    // site is no longer connected.
    platforms[id] = {{"name", kPlatformNames[i]},
                     {"chosen", chosen.contains(id) && chosen[id].is_object() ? chosen[id] : json(nullptr)},
                     {"options", options},
                     {"error", nullptr}};
  }
  return {{"platforms", platforms}};
}

// ---- Accounts ----

json accounts_view(App& app, Request& req, Place& place) {
  json chosen = place.mine().value("accounts", json::object());
  // Null stands for "no choice", also when the stored value is not an object.
  auto pick = [&](const std::string& kind) { return chosen.contains(kind) && chosen[kind].is_object() ? chosen[kind] : json(nullptr); };
  json kinds = {{kMetaAds, {{"label", "Meta ads account"}, {"free_text", true}, {"chosen", pick(kMetaAds)}, {"options", json::array()}}}};
  json all = connector_accounts_of(app, uid(req));
  for (auto& [connector, entry] : all.items()) {
    // Google and the site platforms have their own choices.
    if (connector == "google" || std::find(std::begin(kPlatforms), std::end(kPlatforms), connector) != std::end(kPlatforms)) continue;
    json options = json::array();
    // Unlike sites, accounts are not filtered by what other projects use, so several projects can
    // share one.
    for (const auto& a : entry["accounts"]) options.push_back({{"id", a["ref"]}, {"label", shown_name(a)}});
    kinds[connector] = {{"label", entry["name"].get<std::string>() + " account"}, {"free_text", false}, {"chosen", pick(connector)}, {"options", options}};
  }
  return {{"accounts", kinds}};
}

// The "act_" prefix is optional, and what remains must be 1 to 20 digits. "act_123" and "123"
// pass; "act_" alone leaves nothing and fails.
bool meta_ads_id(const std::string& s) {
  std::string digits = s.rfind("act_", 0) == 0 ? s.substr(4) : s;
  return !digits.empty() && digits.size() <= 20 && digits.find_first_not_of("0123456789") == std::string::npos;
}

// ---- Connectors ----

json connectors_view(App& app, Request& req, Place& place) {
  // Lists every connected connector with an "on" flag, not only the chosen ones. A stored id that
  // is no longer connected simply does not appear.
  json on = place.mine().value("connectors", json::array());
  json list = json::array();
  for (auto& c : connected_connectors(app, uid(req))) {
    // Everyday chats get every connected connector.
    c["on"] = place.general() || std::find(on.begin(), on.end(), c["id"]) != on.end();
    list.push_back(c);
  }
  return {{"general", place.general()}, {"connectors", list}};
}

}  // namespace

KORVI_HANDLER(project_sites)(App& app, Request& req) {
  return with_place(app, req, [&](Place& place) { return ok_json(sites_view(app, req, place)); });
}

KORVI_HANDLER(set_project_site)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto platform = check.str("platform", true);
  auto ref = check.str_or_null("site_ref");
  auto label = check.str("label");
  if (!check.ok()) return check.reply();
  // platform was read as required, so it can be dereferenced once the check has passed.
  if (std::find(std::begin(kPlatforms), std::end(kPlatforms), *platform) == std::end(kPlatforms))
    return invalid_reply({{json::array({"body", "platform"}), "Input should be wix, wordpress or shopify"}});
  return with_place(app, req, [&](Place& place) {
    // A reference into the Place, so the changes below reach the save. It must be an object before
    // a key is erased or set.
    json& sites = place.mine()["sites"];
    if (!sites.is_object()) sites = json::object();
    // A missing site_ref and a null one both clear the choice for this platform and leave the
    // other platforms alone.
    if (!ref || ref->is_null()) {
      sites.erase(*platform);
    } else {
      // The new site is tested against the same options the page was offered, which already leave
      // out sites used by other projects.
      auto choice = offered(sites_view(app, req, place)["platforms"][*platform]["options"], ref->get<std::string>(), label);
      if (!choice) return error_reply(409, "That site isn't connected, or another project uses it.");
      sites[*platform] = *choice;
    }
    return saved(app, req, place, sites_view);
  });
}

KORVI_HANDLER(project_accounts)(App& app, Request& req) {
  return with_place(app, req, [&](Place& place) { return ok_json(accounts_view(app, req, place)); });
}

KORVI_HANDLER(set_project_account)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto kind = check.str("kind", true);
  auto ref = check.str_or_null("ref");
  auto label = check.str("label");
  if (!check.ok()) return check.reply();
  // A missing, null or empty ref ends up as an empty string, which below means "clear this
  // choice".
  std::string value = ref && ref->is_string() ? ref->get<std::string>() : "";
  return with_place(app, req, [&](Place& place) {
    // The view decides which kinds exist, so Google and the site platforms are refused here too.
    // This comes before mine() is given an "accounts" part.
    json view = accounts_view(app, req, place)["accounts"];
    if (!view.contains(*kind)) return error_reply(404, "Korvi doesn't know that kind of account.");
    json& chosen = place.mine()["accounts"];
    if (!chosen.is_object()) chosen = json::object();
    if (value.empty()) {
      chosen.erase(*kind);
    } else if (view[*kind]["free_text"] == true) {
      // There is no list to compare with, so only the form is checked. The id is stored as typed,
      // with or without its prefix, and doubles as the label.
      if (!meta_ads_id(value))
        return invalid_reply({{json::array({"body", "ref"}), "That isn't an ads account id: act_ followed by its digits."}});
      chosen[*kind] = {{"ref", value}, {"label", value}};
    } else {
      auto choice = offered(view[*kind]["options"], value, label);
      if (!choice) return error_reply(409, "That account isn't connected.");
      chosen[*kind] = *choice;
    }
    return saved(app, req, place, accounts_view);
  });
}

KORVI_HANDLER(project_home)(App& app, Request& req) {
  // Until a choice is stored, home devices are on for the general project and off for the others.
  return with_place(app, req, [&](Place& place) { return ok_json({{"enabled", place.mine().value("home", place.general())}}); });
}

KORVI_HANDLER(set_project_home)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto enabled = check.boolean("enabled", true);
  if (!check.ok()) return check.reply();
  return with_place(app, req, [&](Place& place) {
    // false is stored and not erased, because a missing value would bring back the general
    // project's default.
    place.mine()["home"] = *enabled;
    if (!save(app, req, place)) return store_failed();
    return ok_json({{"enabled", *enabled}});
  });
}

KORVI_HANDLER(project_connectors)(App& app, Request& req) {
  return with_place(app, req, [&](Place& place) { return ok_json(connectors_view(app, req, place)); });
}

KORVI_HANDLER(set_project_connectors)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto ids = check.list("connectors", true);
  if (!check.ok()) return check.reply();
  // Every entry is checked before the project is looked up, so one bad id refuses the whole list.
  for (const auto& id : *ids)
    if (!id.is_string()) return invalid_reply({{json::array({"body", "connectors"}), "Input should be a list of connector ids"}});
  return with_place(app, req, [&](Place& place) {
    // connectors_view marks everything as on for the general project, so a stored list would have
    // no effect there.
    if (place.general()) return error_reply(409, "Everyday chats get every connected connector.");
    // Only what is connected now is kept; a connector removed meanwhile is left out, not refused.
    json on = json::array();
    json connected = connected_connectors(app, uid(req));
    // Keeps the order of the request and drops repeats. With "a" and "b" connected, the list a, b,
    // a, x becomes a, b.
    for (const auto& id : *ids)
      for (const auto& c : connected)
        if (c["id"] == id && std::find(on.begin(), on.end(), id) == on.end()) on.push_back(id);
    // The new list replaces the old one, so an empty list turns every connector off for this
    // project.
    place.mine()["connectors"] = on;
    return saved(app, req, place, connectors_view);
  });
}

}  // namespace korvi_api::handlers
