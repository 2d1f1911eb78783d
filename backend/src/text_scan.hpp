#pragma once
// Shapes of text users type, checked and found by plain scanning. The library's regular
// expressions recurse once per character they match, so a long enough text exhausts the stack and
// ends the process; everything here runs in one pass (or a few) with constant stack, whatever the
// text. Character classes are ASCII, as the shapes they check are.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi_api::text_scan {

bool is_digit(char c);
bool is_alpha(char c);
bool is_alnum(char c);
bool is_hex_lower(char c);
bool is_space(char c);

// Between `min` and `max` bytes, each passing `allowed`.
bool all_of(std::string_view s, size_t min, size_t max, bool (*allowed)(char));
// Letters, digits and `extra`.
bool word_chars(std::string_view s, size_t min, size_t max, std::string_view extra);

// "HH:MM" on a 24-hour clock (00:00 to 23:59).
std::optional<std::pair<int, int>> clock_time(std::string_view s);
// "YYYY-MM-DDTHH:MM", each part its count of digits, the time as in clock_time.
struct DateTime {
  int year, month, day, hour, minute;
};
std::optional<DateTime> date_time(std::string_view s);
// A GUID in lower-case hex: 8-4-4-4-12.
bool lower_guid(std::string_view s);

// E-mail addresses in running text (name@host.tld), left to right, not overlapping.
std::vector<std::string> email_addresses(std::string_view text);
// Phone numbers in running text: an optional "+", a digit, at least six digits, blanks, brackets or
// dashes, and a final digit; left to right, not overlapping.
std::vector<std::string> phone_numbers(std::string_view text);

// `text` holds `word`, ASCII letters compared without case.
bool contains_ignoring_case(std::string_view text, std::string_view word);

// The first "<words>" (at least one character, no '>') or "${words}" (no '}') in `text`: the words.
std::optional<std::string> first_marked(std::string_view text);

}  // namespace korvi_api::text_scan
