#include "text_scan.hpp"

namespace korvi_api::text_scan {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_digit(c) || is_alpha(c); }
bool is_hex_lower(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool all_of(std::string_view s, size_t min, size_t max, bool (*allowed)(char)) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!allowed(c)) return false;
  return true;
}

bool word_chars(std::string_view s, size_t min, size_t max, std::string_view extra) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!is_alnum(c) && extra.find(c) == std::string_view::npos) return false;
  return true;
}

namespace {

int two_digits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool digits(std::string_view s, size_t at, size_t n) {
  for (size_t i = at; i < at + n; ++i)
    if (i >= s.size() || !is_digit(s[i])) return false;
  return true;
}

}  // namespace

std::optional<std::pair<int, int>> clock_time(std::string_view s) {
  if (s.size() != 5 || s[2] != ':' || !digits(s, 0, 2) || !digits(s, 3, 2)) return std::nullopt;
  int h = two_digits(s, 0), m = two_digits(s, 3);
  if (h > 23 || m > 59) return std::nullopt;
  return std::pair{h, m};
}

std::optional<DateTime> date_time(std::string_view s) {
  if (s.size() != 16 || s[4] != '-' || s[7] != '-' || s[10] != 'T') return std::nullopt;
  if (!digits(s, 0, 4) || !digits(s, 5, 2) || !digits(s, 8, 2)) return std::nullopt;
  auto t = clock_time(s.substr(11));
  if (!t) return std::nullopt;
  return DateTime{two_digits(s, 0) * 100 + two_digits(s, 2), two_digits(s, 5), two_digits(s, 8), t->first, t->second};
}

bool lower_guid(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex_lower(s[i])) return false;
  }
  return true;
}

namespace {

bool local_char(char c) { return is_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool host_char(char c) { return is_alnum(c) || c == '.' || c == '-'; }
bool phone_char(char c) { return is_digit(c) || c == ' ' || c == '(' || c == ')' || c == '-'; }

}  // namespace

std::vector<std::string> email_addresses(std::string_view text) {
  std::vector<std::string> out;
  size_t from = 0;  // where the next address may begin: addresses do not overlap
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at < from) continue;
    // The name: every name character back to the last that is not one (or the previous address).
    size_t start = at;
    while (start > from && local_char(text[start - 1])) --start;
    if (start == at) continue;
    // The host runs to its first non-host character; it ends with the last ".xx…" in it whose
    // letters follow a first host character, taking every letter after that dot.
    size_t end = at + 1;
    while (end < text.size() && host_char(text[end])) ++end;
    size_t dot = std::string_view::npos;
    for (size_t d = end; d-- > at + 2;)
      if (text[d] == '.' && d + 2 < end && is_alpha(text[d + 1]) && is_alpha(text[d + 2])) {
        dot = d;
        break;
      }
    if (dot == std::string_view::npos) continue;
    size_t last = dot + 1;
    while (last < end && is_alpha(text[last])) ++last;
    out.emplace_back(text.substr(start, last - start));
    from = last;
  }
  return out;
}

std::vector<std::string> phone_numbers(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t first = text[i] == '+' ? i + 1 : i;
    if (first >= text.size() || !is_digit(text[first])) {
      ++i;
      continue;
    }
    // Every phone character after the first digit; the number ends at the last digit in that run,
    // which must leave six characters between the two digits.
    size_t end = first + 1;
    while (end < text.size() && phone_char(text[end])) ++end;
    size_t last = end;
    while (last > first + 1 && !is_digit(text[last - 1])) --last;
    if (last >= first + 8) {
      out.emplace_back(text.substr(i, last - i));
      i = last;
    } else {
      // No later start inside this run can reach further.
      i = end;
    }
  }
  return out;
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (word.empty()) return true;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

std::optional<std::string> first_marked(std::string_view text) {
  // The next closing mark of each kind, found once and moved on only when passed, so a text full of
  // openings is still read in one pass.
  size_t gt = 0, brace = 0;
  bool gt_known = false, brace_known = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      if (!gt_known || (gt != std::string_view::npos && gt <= i)) {
        gt = text.find('>', i + 1);
        gt_known = true;
      }
      if (gt != std::string_view::npos && gt > i + 1) return std::string(text.substr(i + 1, gt - i - 1));
    } else if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      if (!brace_known || (brace != std::string_view::npos && brace <= i + 1)) {
        brace = text.find('}', i + 2);
        brace_known = true;
      }
      if (brace != std::string_view::npos && brace > i + 2) return std::string(text.substr(i + 2, brace - i - 2));
    }
  }
  return std::nullopt;
}

}  // namespace korvi_api::text_scan
