/*
 * Splits text at ASCII whitespace and joins the first n words with single spaces, so runs of
 * blanks and line breaks are lost in a round trip.
 */
#pragma once
// Words of a spoken text, as speech and listening count them.
#include <glib.h>

#include <string>
#include <vector>

namespace korvi_api::handlers {

inline std::vector<std::string> words_in(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (g_ascii_isspace(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // Gives the moved-from string a defined empty state before the next word.
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline std::string join_words(const std::vector<std::string>& words, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < words.size(); ++i) out += (i ? " " : "") + words[i];
  return out;
}

}  // namespace korvi_api::handlers
