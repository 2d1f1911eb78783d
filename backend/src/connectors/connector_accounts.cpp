// The accounts of every multi-account connector in one list: renamed, made the default or
// disconnected through the Manage dialog, whichever family keeps them.
#include <algorithm>
#include <vector>

#include "handlers/common.hpp"
#include "connectors/connector_accounts.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr size_t kNicknameMax = 80;

// Built on the first call, so families can register from file-level constants in other files
// whatever order those are initialised in.
std::vector<AccountFamily>& families() {
  static std::vector<AccountFamily> list;
  return list;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
size_t char_count(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// For text that is all whitespace the first search gives npos and erases everything; the second
// then gives npos too, and npos + 1 wraps to 0, which is valid on the empty string.
std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The stored accounts of one connector with exactly one default: the flagged one, else the first.
json with_one_default(json accounts) {
  bool seen = false;
  for (auto& a : accounts) {
    // Only the first flag survives: false, true, true becomes false, true, false.
    bool flagged = a.value("is_default", false) && !seen;
    seen = seen || flagged;
    a["is_default"] = flagged;
  }
  if (!seen && !accounts.empty()) accounts[0]["is_default"] = true;
  return accounts;
}

// Builds the page's view from named fields, so anything else a family stores in the account stays
// out of replies. The stored "id" goes out as "ref", the value find_account later matches.
json shown(const json& a) {
  json out = {{"ref", text_of(a, "id")},
              {"label", text_of(a, "label")},
              {"nickname", a.contains("nickname") && a["nickname"].is_string() ? a["nickname"] : json(nullptr)},
              {"is_default", a.value("is_default", false)},
              {"status", a.value("status", "connected")}};
  // What a project may pick of an account: a site's address, a Google account's products.
  for (const char* extra : {"url", "products"})
    if (a.contains(extra)) out[extra] = a[extra];
  return out;
}

// Where an account was found, with a copy of its connector's list. Edits to the copy last only
// once they go through the family's store. The family pointer refers into the families() vector,
// so it holds only while no family is being added.
struct Found {
  const AccountFamily* family = nullptr;
  std::string connector;
  json accounts;  // the connector's accounts, defaults settled
  size_t index = 0;
};

// Asks the families in the order they registered and returns the first account whose id matches,
// so an id shared by two families would resolve to the earlier one.
std::optional<Found> find_account(App& app, const std::string& user, const std::string& ref) {
  for (const auto& f : families()) {
    json all = f.load(app, user);
    for (auto& [connector, entry] : all.items()) {
      json accounts = with_one_default(entry.value("accounts", json::array()));
      for (size_t i = 0; i < accounts.size(); ++i)
        if (text_of(accounts[i], "id") == ref) return Found{&f, connector, accounts, i};
    }
  }
  return std::nullopt;
}

Reply account_not_found() { return error_reply(404, "That account isn't connected."); }

}  // namespace

void add_account_family(AccountFamily family) { families().push_back(std::move(family)); }

json connector_accounts_of(App& app, const std::string& user) {
  json out = json::object();
  for (const auto& f : families()) {
    json all = f.load(app, user);
    for (auto& [connector, entry] : all.items()) {
      json accounts = json::array();
      for (const auto& a : with_one_default(entry.value("accounts", json::array()))) accounts.push_back(shown(a));
      // A connector whose last account was removed is left out rather than shown empty.
      if (accounts.empty()) continue;
      out[connector] = {{"name", entry.value("name", connector)}, {"tools", entry.value("tools", 0)}, {"accounts", accounts}};
    }
  }
  return out;
}

KORVI_HANDLER(connector_accounts)(App& app, Request& req) {
  json list = json::array();
  json all = connector_accounts_of(app, uid(req));
  for (auto& [connector, entry] : all.items())
    list.push_back({{"connector", connector}, {"accounts", entry["accounts"]}});
  return ok_json({{"connectors", list}});
}

KORVI_HANDLER(patch_connector_account)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  // A nickname that is absent leaves the stored one alone, while null or blank text removes it.
  auto nickname = check.str_or_null("nickname");
  auto make_default = check.boolean("is_default");
  if (!check.ok()) return check.reply();
  if (!nickname && !make_default)
    return invalid_reply({{json::array({"body"}), "Send a new nickname or make the account the default."}});
  // Clearing the flag would name no successor, so the default moves only by choosing another
  // account.
  if (make_default && !*make_default)
    return invalid_reply({{json::array({"body", "is_default"}), "Make another account the default instead."}});
  auto found = find_account(app, uid(req), req.param("account"));
  if (!found) return account_not_found();
  // Both are references into found->accounts, so the changes below land in the list that is handed
  // to store.
  json& accounts = found->accounts;
  json& account = accounts[found->index];
  if (nickname) {
    std::string name = nickname->is_string() ? trimmed(nickname->get<std::string>()) : "";
    if (char_count(name) > kNicknameMax) return invalid_reply({{json::array({"body", "nickname"}), "Keep it under 80 characters."}});
    // The account's own entry is skipped, so a nickname can be saved again or change only its
    // case. Names are compared within one connector; the same nickname may be used under another.
    for (size_t i = 0; i < accounts.size(); ++i)
      if (i != found->index && !name.empty() && lower(text_of(accounts[i], "nickname")) == lower(name))
        return error_reply(409, "Another account is already called “" + name + "”.");
    if (name.empty()) account.erase("nickname");
    else account["nickname"] = name;
  }
  // Rewrites every flag, which clears the old default in the same pass.
  if (make_default)
    for (size_t i = 0; i < accounts.size(); ++i) accounts[i]["is_default"] = i == found->index;
  json reply = shown(account);
  // store takes the whole list, not just the changed account; the null pointer says that no
  // account was removed.
  if (!found->family->store(app, uid(req), found->connector, accounts, nullptr)) return store_failed();
  return ok_json(reply);
}

KORVI_HANDLER(remove_connector_account)(App& app, Request& req) {
  auto found = find_account(app, uid(req), req.param("account"));
  if (!found) return account_not_found();
  // A copy taken before the list is rebuilt, so that store can still see the account that went.
  json removed = found->accounts[found->index];
  json kept = json::array();
  for (size_t i = 0; i < found->accounts.size(); ++i)
    if (i != found->index) kept.push_back(found->accounts[i]);
  // The default went with it: the next account takes its place.
  if (!kept.empty() && removed.value("is_default", false)) kept = with_one_default(kept);
  // kept may be empty here, when the connector's only account was removed; store is called all the
  // same.
  if (!found->family->store(app, uid(req), found->connector, kept, &removed)) return store_failed();
  return ok_json({{"deleted", true}});
}

}  // namespace korvi_api::handlers
