// The recognition session over a scripted decoder: which events the page gets, in which order.
#include <gtest/gtest.h>

#include <deque>

#include "../../shell/context/capability.hpp"
#include "../../shell/speech/recognition.hpp"
#include "../../shell/speech/speech.hpp"

using namespace korvi;
using speech::Event;

namespace {

// Each feed takes the next step: whether voice is heard and the text so far. finish() answers
// the next scripted final text, or the text so far when none is scripted.
struct FakeDecoder : speech::Decoder {
  // partial is the whole text so far and not an addition to it, just as partial() returns it.
  struct Step {
    bool speech;
    std::string partial;
  };
  std::deque<Step> steps;
  std::deque<std::string> finals;
  bool speech = false;
  std::string current;

  // Resets the state of one utterance but leaves both queues alone, so a later utterance carries
  // on with the next scripted step.
  void begin() override {
    speech = false;
    current.clear();
  }
  // The samples are ignored. Once the steps run out, each further feed counts as silence with the
  // text unchanged, so a case may feed more audio than it scripts.
  void feed(std::span<const std::int16_t>) override {
    Step s = steps.empty() ? Step{false, current} : steps.front();
    if (!steps.empty()) steps.pop_front();
    speech = s.speech;
    current = s.partial;
  }
  bool in_speech() const override { return speech; }
  std::string partial() override { return current; }
  std::string finish() override {
    // The answer is taken before current is cleared, because it may be current itself. Clearing it
    // keeps the finished words out of the next utterance.
    std::string f = finals.empty() ? current : finals.front();
    if (!finals.empty()) finals.pop_front();
    current.clear();
    return f;
  }
};

// Joins the events into one line, so that a single comparison covers kind, order, result index and
// text. A result reads as "interim 0 what", where 0 is its index in the session.
std::string describe(const speech::Events& events) {
  std::string out;
  for (const auto& e : events) {
    if (!out.empty()) out += ", ";
    switch (e.kind) {
      case Event::Kind::speechstart:
        out += "speechstart";
        break;
      case Event::Kind::speechend:
        out += "speechend";
        break;
      case Event::Kind::result:
        out += (e.final ? "final " : "interim ") + std::to_string(e.index) + " " + e.text;
        break;
      case Event::Kind::error:
        out += "error " + e.text;
        break;
      case Event::Kind::end:
        out += "end";
        break;
    }
  }
  return out;
}

}  // namespace

TEST(SpeechSession, EventsFollowTheDecoder) {
  struct Case {
    const char* name;
    // Filled by position: continuous, interim results, then the limit for hearing words. In the
    // case with 2000, five feeds of half a second make 2.5 seconds, which goes past a limit of
    // 2000 milliseconds.
    speech::Options opts;
    std::vector<FakeDecoder::Step> steps;
    std::vector<std::string> finals;
    const char* ops;  // f: half a second of audio, s: stop, a: abort
    // In the first case the third feed repeats "what is" and adds nothing. The fourth ends the
    // voice, so its partial goes out, then the final from finish(), which may differ from the last
    // partial, then speechend and end; the fifth feed finds the session over. In the continuous
    // case speechend comes once, just before the end, and not after each final.
    const char* events;
  } cases[] = {
      {"a single-shot turn ends when the voice stops; a repeated partial is sent once",
       {false, true},
       {{true, "what"}, {true, "what is"}, {true, "what is"}, {false, "what is the"}},
       {"what is the weather"},
       "fffff",
       "speechstart, interim 0 what, interim 0 what is, interim 0 what is the, final 0 what is the weather, "
       "speechend, end"},
      {"without interim results only the final is sent",
       {false, false},
       {{true, "what"}, {false, "what is"}},
       {"what is it"},
       "ff",
       "speechstart, final 0 what is it, speechend, end"},
      {"stop flushes the words heard so far as a final; later audio is ignored",
       {false, true},
       {{true, "turn on"}, {true, "turn on the"}},
       {"turn on the light"},
       "ffsf",
       "speechstart, interim 0 turn on, interim 0 turn on the, final 0 turn on the light, speechend, end"},
      {"abort gives no result, the error aborted, and the end",
       {false, true},
       {{true, "turn on"}, {true, "turn on the"}},
       {"turn on the light"},
       "fafs",
       "speechstart, interim 0 turn on, error aborted, end"},
      {"a continuous session numbers its finals and ends only when stopped",
       {true, true},
       {{true, "hello"}, {false, "hello"}, {false, ""}, {true, "stop"}, {false, "stop"}},
       {"hello there", "stop"},
       "ffffffs",
       "speechstart, interim 0 hello, final 0 hello there, interim 1 stop, final 1 stop, speechend, end"},
      {"a sound without words does not end a single-shot turn",
       {false, true},
       {{true, ""}, {false, ""}, {true, "yes"}, {false, "yes"}},
       {"", "yes"},
       "ffff",
       "speechstart, interim 0 yes, final 0 yes, speechend, end"},
      {"no words within the limit end the session with no-speech",
       {false, true, 2000},
       {{true, ""}, {false, ""}},
       {""},
       "fffff",
       "speechstart, error no-speech, end"},
      {"stop before any voice just ends", {false, true}, {}, {}, "fs", "end"},
      {"abort after the end changes nothing",
       {false, false},
       {{true, "yes"}, {false, "yes"}},
       {},
       "ffa",
       "speechstart, final 0 yes, speechend, end"},
  };
  // The samples are zeros because the fake decoder does not look at them; their number matters.
  // The cases run far faster than real time, so the limit has to be counted from the audio
  // received and not from a clock.
  const std::vector<std::int16_t> half_second(speech::kSampleRate / 2, 0);
  for (const auto& c : cases) {
    auto decoder = std::make_unique<FakeDecoder>();
    // The script is loaded before the decoder moves into the session, since the test has no
    // pointer to it afterwards.
    decoder->steps.assign(c.steps.begin(), c.steps.end());
    decoder->finals.assign(c.finals.begin(), c.finals.end());
    speech::Session s(c.opts, std::move(decoder));
    speech::Events all;
    for (const char* op = c.ops; *op; ++op) {
      // Any letter other than f and s is an abort, so a mistyped letter in ops would not be
      // noticed here.
      speech::Events got = *op == 'f' ? s.feed(half_second) : *op == 's' ? s.stop() : s.abort();
      all.insert(all.end(), got.begin(), got.end());
    }
    EXPECT_EQ(describe(all), c.events) << c.name;
    EXPECT_TRUE(s.ended()) << c.name;
  }
}

// A session may exist without a decoder: feeding it gives no events, and fail() still reports the
// error followed by the end, so the page is not left waiting.
TEST(SpeechSession, AFailedDecoderEndsWithTheGivenErrorAndKeepsNoDecoder) {
  speech::Session s({}, nullptr);
  EXPECT_EQ(describe(s.feed(std::vector<std::int16_t>(100, 1))), "");
  EXPECT_EQ(describe(s.fail("service-not-allowed")), "error service-not-allowed, end");
  EXPECT_EQ(s.release_decoder(), nullptr);

  speech::Session live({}, std::make_unique<FakeDecoder>());
  // The decoder is handed back only after the session has ended; asking earlier gives null and
  // leaves it in place. That is why the same call succeeds after stop().
  EXPECT_EQ(live.release_decoder(), nullptr);  // still in use
  live.stop();
  EXPECT_NE(live.release_decoder(), nullptr);
}

// Samples are signed 16-bit values, and the second row covers both ends of that range. Input that
// is malformed or shorter than one sample gives an empty list and not an error. For languages,
// upper and lower case and the two separators count alike, C and POSIX are accepted, and "eng" is
// refused, so a bare prefix match would not do.
TEST(SpeechSession, PageMessagesAndLanguages) {
  struct Pcm {
    const char* base64;
    std::vector<std::int16_t> samples;
  } pcm[] = {
      {"AQD//w==", {1, -1}},
      {"AID/fw==", {-32768, 32767}},
      {"AQ==", {}},      // one byte: not a whole sample
      {"AQD/<>==", {}},  // not Base64
      {"", {}},
  };
  for (const auto& c : pcm) EXPECT_EQ(speech::decode_pcm(c.base64), c.samples) << c.base64;

  struct Lang {
    const char* lang;
    bool ok;
  } langs[] = {{"", true},     {"en", true}, {"en-US", true}, {"EN_gb", true},   {"de-DE", false},
               {"eng", false}, {"C", true},  {"POSIX", true}, {"c.UTF-8", true}, {"de_DE.UTF-8", false}};
  for (const auto& c : langs) EXPECT_EQ(speech::language_supported(c.lang), c.ok) << c.lang;
}

TEST(SpeechSession, OnlyTheAppsMainPageMayDriveTheRecogniser) {
  auto cap = context::build_capability();
  // The factory fails on purpose: the gate is decided from the command name, the window and the
  // origin, so no decoder is needed.
  auto service = std::make_shared<speech::Service>(
      []() -> fw::result<std::unique_ptr<speech::Decoder>> { return fw::error{"no recogniser in this test"}; });
  // Has to come before the checks, as it enters the speech commands marked for the main window
  // into the capability.
  context::grant_main_window(cap, fw::names_with(speech::commands(service), fw::Access::main_window));
  struct Case {
    const char* key;
    const char* window;
    bool local;
    // A known command from the wrong window, or from a page that is not local, is not_allowed; a
    // command that does not exist is not_found, even for the main window.
    context::Gate gate;
  } cases[] = {
      {"platform:speech|start", "main", true, context::Gate::allowed},
      {"platform:speech|audio", "main", true, context::Gate::allowed},
      {"platform:speech|abort", "main", false, context::Gate::not_allowed},
      {"platform:speech|start", "glow-0", true, context::Gate::not_allowed},
      {"platform:speech|start", "pill", true, context::Gate::not_allowed},
      {"platform:speech|record", "main", true, context::Gate::not_found},
  };
  for (const auto& c : cases)
    EXPECT_EQ(context::check_command(cap, c.key, c.window, c.local), c.gate) << c.key << " from " << c.window;
}
