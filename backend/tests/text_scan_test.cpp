// The scanners that check and find shapes of typed text agree with the patterns they are read as,
// on many short random texts made of the characters those patterns care about (short enough for
// the library's regular expressions to read safely here), and stay quick on long ones.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "text_scan.hpp"

namespace ts = korvi_api::text_scan;

namespace {

// The length runs from 0 to most inclusive, so empty texts are tried too. The alphabet must not be
// empty, and a character listed twice is picked twice as often.
std::string random_text(std::mt19937& rng, const std::string& alphabet, size_t most) {
  std::uniform_int_distribution<size_t> len(0, most), pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (auto& c : s) c = alphabet[pick(rng)];
  return s;
}

// Collects whole matches from left to right without overlap, the order and form the scanners must
// return.
std::vector<std::string> all_matches(const std::string& text, const std::regex& re) {
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) out.push_back(it->str());
  return out;
}

constexpr int kTries = 20000;

}  // namespace

TEST(TextScan, FindsTheSameAddressesAndNumbersAsThePatterns) {
  const std::regex email(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");
  const std::regex phone(R"(\+?\d[\d ()-]{6,}\d)");
  // A fixed seed gives the same texts on every run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < kTries; ++i) {
    std::string t = random_text(rng, "ab.Z1@@.-_ +", 24);
    ASSERT_EQ(ts::email_addresses(t), all_matches(t, email)) << t;
    std::string p = random_text(rng, "12 3-()+x+9", 30);
    ASSERT_EQ(ts::phone_numbers(p), all_matches(p, phone)) << p;
  }
}

TEST(TextScan, ChecksTheSameShapesAsThePatterns) {
  const std::regex clock("^([01][0-9]|2[0-3]):([0-5][0-9])$");
  const std::regex date("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([01][0-9]|2[0-3]):([0-5][0-9])$");
  const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  const std::regex token("^[A-Za-z0-9_-]{8,32}$");
  const std::regex marked(R"(<([^>]+)>|\$\{([^}]+)\})");
  std::mt19937 rng(11);
  for (int i = 0; i < kTries; ++i) {
    std::string c = random_text(rng, "0123459:", 6);
    ASSERT_EQ(ts::clock_time(c).has_value(), std::regex_match(c, clock)) << c;
    // About half the texts start as a plausible date, since purely random ones would hardly ever
    // match. A full match takes 16 characters, so both forms can also run past it.
    std::string d = std::uniform_int_distribution<int>(0, 1)(rng) ? "2024-0" + random_text(rng, "19-T:0", 12)
                                                                   : random_text(rng, "0129-T:", 17);
    ASSERT_EQ(ts::date_time(d).has_value(), std::regex_match(d, date)) << d;
    // A well-formed GUID with one character changed, added or taken away, or left alone.
    std::string g = "01234567-89ab-cdef-0123-456789abcdef";
    size_t at = std::uniform_int_distribution<size_t>(0, g.size() - 1)(rng);
    // May be empty, in which case a replace removes a character and an insert changes nothing. The
    // choices mix valid digits, a dash, a letter beyond f and a capital.
    std::string with = random_text(rng, "0f-gA", 1);
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: g.replace(at, 1, with); break;
      case 1: g.insert(at, with); break;
      case 2: g.erase(at, 1); break;
      default: break;
    }
    ASSERT_EQ(ts::lower_guid(g), std::regex_match(g, guid)) << g;
    // Lengths from 0 to 36 fall on both sides of the 8 to 32 range, and the dot is the one
    // character not allowed.
    std::string k = random_text(rng, "aZ9_-.", 36);
    ASSERT_EQ(ts::word_chars(k, 8, 32, "_-"), std::regex_match(k, token)) << k;
    std::string m = random_text(rng, "<>${}ab", 12);
    std::smatch found;
    bool has = std::regex_search(m, found, marked);
    auto mine = ts::first_marked(m);
    ASSERT_EQ(mine.has_value(), has) << m;
    if (has) {
      // Only one of the two groups takes part in a match: "<a>" fills the first and "${a}" the
      // second.
      EXPECT_EQ(*mine, found[1].matched ? found[1].str() : found[2].str()) << m;
    }
  }
  // The loop compares only whether a date was accepted; this checks that each part lands in its
  // own field.
  auto t = ts::date_time("2031-12-24T07:05");
  ASSERT_TRUE(t);
  EXPECT_EQ((std::vector<int>{t->year, t->month, t->day, t->hour, t->minute}), (std::vector<int>{2031, 12, 24, 7, 5}));
}

TEST(TextScan, LongTextsAreReadWhole) {
  // Each of these exhausted the stack when read by a regular expression.
  const std::string run(300000, 'a');
  EXPECT_EQ(ts::email_addresses(run + " ana@example.com"), std::vector<std::string>{"ana@example.com"});
  // Without a dot after the @ there is no address, however long both sides are.
  EXPECT_EQ(ts::email_addresses(run + "@" + run), std::vector<std::string>{});
  // An unbroken run of digits is one number, not many short ones.
  EXPECT_EQ(ts::phone_numbers(std::string(300000, '1')).size(), 1u);
  EXPECT_EQ(ts::phone_numbers(std::string(300000, '(')).size(), 0u);
  EXPECT_FALSE(ts::first_marked(std::string(300000, '<')));
  // The first "<" opens the mark and the other 299,999 count as its content, because only ">" ends
  // it.
  EXPECT_EQ(ts::first_marked(std::string(300000, '<') + "x>"), std::string(299999, '<') + "x");
  EXPECT_TRUE(ts::contains_ignoring_case(run + "ToKeN", "token"));
}
