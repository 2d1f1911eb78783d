#pragma once
// Records of the accounts and sites a user links (Google, Outlook, Wix, WordPress, Shopify): each
// family keeps one setting object holding its lists, a counter for new ids and pending sign-ins.
#include <algorithm>
#include <cctype>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

inline json load_linked(App& app, const std::string& user, const char* key) {
  auto v = app.store->setting(user, key);
  return v && v->is_object() ? *v : json::object();
}

inline json& list_in(json& state, const char* name) {
  if (!state[name].is_array()) state[name] = json::array();
  return state[name];
}

inline json* find_in(json& list, const std::string& id) {
  for (auto& r : list)
    if (r.value("id", "") == id) return &r;
  return nullptr;
}

// Removes the record; false when there is none by that id.
inline bool erase_from(json& list, const std::string& id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const json& r) { return r.value("id", "") == id; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

inline std::string next_linked_id(json& state, const char* prefix) {
  int n = state.value("next", 0) + 1;
  state["next"] = n;
  return prefix + std::to_string(n);
}

// Makes one record the default among those of its kind (the same `kind_field`, or all of them).
inline bool make_default(json& list, const std::string& id, const char* kind_field = nullptr) {
  json* chosen = find_in(list, id);
  if (!chosen) return false;
  std::string kind = kind_field ? chosen->value(kind_field, "") : "";
  for (auto& r : list)
    if (!kind_field || r.value(kind_field, "") == kind) r["is_default"] = r.value("id", "") == id;
  return true;
}

// Exactly one default while any record is left: the oldest takes over when the default goes.
inline void keep_one_default(json& list) {
  if (list.empty() || std::any_of(list.begin(), list.end(), [](const json& r) { return r.value("is_default", false); })) return;
  list.front()["is_default"] = true;
}

inline std::string trim_blanks(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

inline std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace korvi_api::handlers
