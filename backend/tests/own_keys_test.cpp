// Using one's own AI keys: the mode switch, the providers a saved key configures, the personal
// record kept whole, and a key that never comes back out in a reply or a log line.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

bool configured(const OneAccount& a, const std::string& provider) {
  for (const auto& p : a.c.get("/v1/providers").json_body())
    if (p.value("provider", "") == provider) return p.value("configured", false);
  ADD_FAILURE() << provider << " is not in the provider list";
  return false;
}

}  // namespace

TEST(OwnKeys, TheSwitchSetsTheModeAndASavedKeyConfiguresOnlyItsProvider) {
  OneAccount a;
  EXPECT_EQ(a.c.send("PUT", "/v1/settings/own-keys", {{"on", true}}).json_body()["mode"], "own_keys");
  EXPECT_EQ(a.c.get("/v1/ai/status").json_body()["mode"], "own_keys");
  EXPECT_FALSE(configured(a, "anthropic"));

  EXPECT_EQ(a.c.send("POST", "/v1/settings/secrets/anthropic", {{"value", "sk-ant-kept-here"}}).status, 200);
  EXPECT_TRUE(configured(a, "anthropic"));
  EXPECT_FALSE(configured(a, "openai"));

  EXPECT_EQ(a.c.send("PUT", "/v1/settings/own-keys", {{"on", false}}).json_body()["mode"], "local");
  EXPECT_EQ(a.c.send("PUT", "/v1/settings/own-keys", {{"on", "yes"}}).status, 422);
}

TEST(OwnKeys, ASavedKeyIsInNoReplyAndNoLogLine) {
  OneAccount a;
  const std::string key = "sk-ant-never-shown-7781";
  testing::internal::CaptureStderr();
  std::string seen = a.c.send("POST", "/v1/settings/secrets/anthropic", {{"value", key}}).body;
  // A refused save (empty value) must not echo what was sent either.
  seen += a.c.send("POST", "/v1/settings/secrets/openai", {{"value", ""}}).body;
  seen += a.c.get("/v1/providers").body + a.c.get("/v1/settings/personalization").body + a.c.get("/v1/ai/status").body +
          a.c.get("/v1/connectors").body;
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen.find(key), std::string::npos);
  EXPECT_EQ(logged.find(key), std::string::npos);
  EXPECT_TRUE(configured(a, "anthropic"));
}

TEST(OwnKeys, ThePersonalRecordIsKeptWholeWithFieldsTheServerDoesNotKnow) {
  OneAccount a;
  json record = {{"base_style", "candid"}, {"warmth", "more"}, {"a_field_from_later", {{"nested", 1}}}};
  EXPECT_EQ(a.c.send("PUT", "/v1/settings/personalization", record).json_body(), record);
  EXPECT_EQ(a.c.get("/v1/settings/personalization").json_body(), record);
}
