// Chat search for the sidebar: titles and message texts, case-insensitive, newest chats first, each
// hit with a short snippet around the first match in the chat's messages.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "handlers/common.hpp"
#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

constexpr size_t kMaxHits = 50;
constexpr size_t kSnippetSide = 40;  // bytes kept on each side of the match, then cut to a character

std::string lower_ascii(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The text around [at, at + len), cut on character boundaries, with whitespace runs folded.
std::string snippet_of(const std::string& text, size_t at, size_t len) {
  size_t from = char_start(text, at > kSnippetSide ? at - kSnippetSide : 0);
  size_t to = char_start(text, std::min(text.size(), at + len + kSnippetSide));
  std::string out = from > 0 ? "…" : "";
  bool space = false;
  for (size_t i = from; i < to; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty() && out != "…") out.push_back(' ');
    space = false;
    out.push_back(static_cast<char>(c));
  }
  if (to < text.size()) out += "…";
  return out;
}

}  // namespace

KORVI_HANDLER(search_chats)(App& app, Request& req) {
  const std::string& user = uid(req);
  std::string q = req.query_one("q").value_or("");
  auto first = q.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return ok_json(json::array());
  q = lower_ascii(q.substr(first, q.find_last_not_of(" \t\r\n") - first + 1));
  std::optional<std::string> project;
  if (auto p = req.query_one("project_id"); p && !p->empty()) {
    if (!valid_id(*p)) return invalid_reply({{json::array({"query", "project_id"}), "Not a valid id"}});
    project = *p;
  }
  // What matched, per chat: its title, and the snippet of its first matching message.
  struct Found {
    bool in_title = false;
    std::string snippet;
  };
  std::unordered_map<std::string, Found> found;
  for (auto& hit : app.store->text_hits(user, q)) {
    if (hit.kind == "conversation") {
      found[hit.id].in_title = true;
    } else {
      // Where the index matched a case beyond ASCII, the snippet starts at the text's start.
      auto at = lower_ascii(hit.text).find(q);
      found[hit.parent].snippet = snippet_of(hit.text, at == std::string::npos ? 0 : at, q.size());
    }
  }
  json hits = json::array();
  if (found.empty()) return ok_json(hits);
  for (auto& c : app.store->list("conversation", user, project, true)) {
    if (c.value("is_private", false)) continue;
    std::string id = text_of(c, "id");
    auto f = found.find(id);
    if (f == found.end()) continue;
    hits.push_back({{"id", id}, {"title", text_of(c, "title")}, {"archived", !c["archived_at"].is_null()},
                    {"snippet", f->second.snippet}});
    if (hits.size() >= kMaxHits) break;
  }
  return ok_json(hits);
}

}  // namespace korvi_api::handlers
