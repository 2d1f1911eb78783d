// Replies from the user's own AI service: a model server on this computer and keyed services,
// asked through a fake service on another loopback port. Streaming, the chat so far as context,
// the model picker's models, and each failure's own text, with the key never handed back.
#include <gtest/gtest.h>

#include <memory>

#include "fake_ai.hpp"
#include "harness.hpp"

using namespace korvi_test;

namespace {

struct OwnService : ::testing::Test {
  FakeAi ai;
  TempDir dir;
  std::unique_ptr<TestServer> server;
  Client c;
  std::string chat_id;

  void SetUp() override {
    auto o = TestServer::options(dir.path());
    o.ai_base_url = ai.base();  // where the keyed services are asked
    server = std::make_unique<TestServer>(o);
    c = sign_in(server->port());
    chat_id = c.get("/v1/context").json_body()["conversation"]["id"];
  }

  Response use_server(const std::string& url) { return c.send("PUT", "/v1/settings/ai-server", {{"url", url}}); }
  void save_key(const std::string& provider, const std::string& key) {
    ASSERT_EQ(c.send("POST", "/v1/settings/secrets/" + provider, {{"value", key}}).status, 200);
  }
  std::vector<SseFrame> chat(const std::string& message, const json& extra = json::object()) {
    json body = {{"conversation_id", chat_id}, {"message", message}, {"max_output_tokens", 1600}};
    body.update(extra);
    Response r = c.send("POST", "/v1/chat/stream", body);
    EXPECT_EQ(r.status, 200) << r.body;
    return read_sse(r.body);
  }
  json messages() { return c.get("/v1/conversations/" + chat_id + "/messages").json_body(); }
};

std::string text_of_deltas(const std::vector<SseFrame>& frames) {
  std::string text;
  for (const auto& f : frames)
    if (f.data["type"] == "delta") text += f.data["text"].get<std::string>();
  return text;
}

json last_of(const std::vector<SseFrame>& frames, const std::string& type) {
  json found;
  for (const auto& f : frames)
    if (f.data["type"] == type) found = f.data;
  return found;
}

json roles_and_texts(const json& messages) {
  json out = json::array();
  for (const auto& m : messages) out.push_back({m["role"], m["content"]});
  return out;
}

}  // namespace

TEST_F(OwnService, AModelServerOnThisComputerStreamsTheReplyWithTheChatSoFar) {
  // A reply from before the server was set up is the built-in one, which answered nothing.
  chat("Hello?");
  Response saved = use_server(ai.base() + "/v1/");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json_body()["url"], ai.base());

  auto first = chat("What is two and two?");
  EXPECT_EQ(text_of_deltas(first), "Hello from the fake service.");
  json done = last_of(first, "done");
  ASSERT_TRUE(done.is_object());
  EXPECT_EQ(done["message"]["content"], "Hello from the fake service.");
  EXPECT_EQ(done["message"]["route"]["model"], "model-small");  // no model chosen: the server's first

  ai.behave({{"Four", " and one."}});
  auto second = chat("And three?");
  EXPECT_EQ(last_of(second, "done")["message"]["content"], "Four and one.");

  auto asked = ai.chats();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].path, "/v1/chat/completions");
  EXPECT_EQ(asked[1].body["stream"], true);
  EXPECT_EQ(asked[1].headers.count("authorization"), 0u);
  json sent = asked[1].body["messages"];
  ASSERT_EQ(sent.size(), 4u) << sent.dump();
  EXPECT_EQ(sent[0]["role"], "system");
  // The built-in reply is left out, so the two user turns before it are one.
  EXPECT_EQ(sent[1], json({{"role", "user"}, {"content", "Hello?\n\nWhat is two and two?"}}));
  EXPECT_EQ(sent[2], json({{"role", "assistant"}, {"content", "Hello from the fake service."}}));
  EXPECT_EQ(sent[3], json({{"role", "user"}, {"content", "And three?"}}));

  json stored = roles_and_texts(messages());
  ASSERT_EQ(stored.size(), 6u);
  EXPECT_EQ(stored[5], json({"assistant", "Four and one."}));
}

TEST_F(OwnService, AKeyedServiceIsAskedInItsOwnForm) {
  struct Case {
    const char* provider;
    const char* key;
    const char* level;
    const char* path;
    const char* model;
  } cases[] = {
      {"anthropic", "sk-ant-test-0001", "auto", "/v1/messages", "claude-sonnet-4-5"},
      {"openai", "sk-openai-test-0002", "fastest", "/v1/chat/completions", "gpt-4.1-mini"},
  };
  size_t asked_before = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.provider);
    save_key(k.provider, k.key);
    auto frames = chat("Say hello", {{"provider", k.provider}, {"level", k.level}});
    EXPECT_EQ(text_of_deltas(frames), "Hello from the fake service.");
    json done = last_of(frames, "done");
    EXPECT_EQ(done["message"]["provider"], k.provider);
    EXPECT_EQ(done["message"]["route"]["chosen_by"], "you");

    auto asked = ai.chats();
    ASSERT_EQ(asked.size(), asked_before + 1);
    const auto& seen = asked.back();
    asked_before = asked.size();
    EXPECT_EQ(seen.path, k.path);
    EXPECT_EQ(seen.body["model"], k.model);
    EXPECT_EQ(seen.body["stream"], true);
    if (std::string(k.provider) == "anthropic") {
      EXPECT_EQ(seen.headers.at("x-api-key"), k.key);
      EXPECT_EQ(seen.headers.at("anthropic-version"), "2023-06-01");
      EXPECT_EQ(seen.body["max_tokens"], 1600);
      EXPECT_TRUE(seen.body["system"].is_string());
      EXPECT_EQ(seen.body["messages"].back(), json({{"role", "user"}, {"content", "Say hello"}}));
    } else {
      EXPECT_EQ(seen.headers.at("authorization"), std::string("Bearer ") + k.key);
      EXPECT_EQ(seen.body["max_completion_tokens"], 1600);
    }
  }
}

TEST_F(OwnService, EachFailureHasItsOwnTextAndTheKeyIsNeverHandedBack) {
  const std::string key = "sk-ant-secret-9911";
  save_key("anthropic", key);
  struct Case {
    const char* name;
    FakeAi::Behaviour behaviour;
    bool unreachable;
    const char* words;
    bool retryable;
    const char* before;  // what streamed before the failure
  } cases[] = {
      {"refused key", {{}, 401, R"({"error":{"message":"invalid x-api-key )" + key + R"("}})"}, false,
       "Anthropic refused the key saved on this computer", false, ""},
      {"rate limit", {{}, 429, R"({"error":{"message":"rate limited"}})"}, false,
       "Anthropic is getting too many requests right now", true, ""},
      {"unknown model", {{}, 404, R"({"error":{"message":"model not found"}})"}, false,
       "Anthropic doesn't offer the model “claude-sonnet-4-5”", false, ""},
      {"stops mid-reply", {{"Hello", " from", " the"}, 200, "", 3}, false,
       "Anthropic stopped in the middle of the reply", true, "Hello from"},
      {"server error", {{}, 500, R"({"error":{"message":"overloaded for )" + key + R"("}})"}, false,
       "Anthropic couldn't answer (error 500): overloaded for …", true, ""},
      {"unreachable", {}, true, "can't be reached. Check that it is running", true, ""},
  };
  testing::internal::CaptureStderr();
  std::string everything;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ai.behave(k.behaviour);
    json extra = {{"provider", "anthropic"}};
    if (k.unreachable) {
      ASSERT_EQ(use_server("http://127.0.0.1:" + std::to_string(closed_port())).status, 200);
      extra = {{"provider", "auto"}, {"model", "any-model"}};
    }
    auto frames = chat(std::string("Tell me about ") + k.name, extra);
    for (const auto& f : frames) everything += f.data.dump();
    EXPECT_EQ(text_of_deltas(frames), k.before);
    EXPECT_FALSE(last_of(frames, "done").is_object());
    json error = last_of(frames, "error");
    ASSERT_TRUE(error.is_object());
    EXPECT_NE(error["detail"].get<std::string>().find(k.words), std::string::npos) << error["detail"];
    EXPECT_EQ(error["retryable"], k.retryable);
  }
  everything += c.get("/v1/providers").body + c.get("/v1/models/check").body + messages().dump();
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(everything.find(key), std::string::npos);
  EXPECT_EQ(logged.find(key), std::string::npos);
  // No failed reply was stored: only the user's messages are in the chat.
  for (const auto& m : messages()) EXPECT_EQ(m["role"], "user");
}

TEST_F(OwnService, ThePickerListsTheServersModelsAndTheChosenOneAnswers) {
  ASSERT_EQ(use_server(ai.base()).status, 200);
  json providers = c.get("/v1/providers").json_body();
  bool listed = false;
  for (const auto& p : providers)
    if (p["provider"] == "local") listed = p["configured"] == true;
  EXPECT_TRUE(listed) << providers.dump();

  json options = c.get("/v1/providers/local/models").json_body();
  EXPECT_EQ(options["models"], json::parse(R"([{"id":"model-small","name":"model-small"},
                                               {"id":"model-large","name":"model-large"}])"));
  EXPECT_TRUE(options["choice"].is_null());

  ASSERT_EQ(c.send("PUT", "/v1/providers/local/model", {{"choice", "model-large"}}).status, 200);
  EXPECT_EQ(c.get("/v1/providers/local/models").json_body()["choice"], "model-large");
  chat("Which model?");
  EXPECT_EQ(ai.chats().back().body["model"], "model-large");

  // A model named in the picker for this chat wins over the saved choice.
  auto frames = chat("And now?", {{"provider", "auto"}, {"model", "model-small"}});
  EXPECT_EQ(ai.chats().back().body["model"], "model-small");
  EXPECT_EQ(last_of(frames, "done")["message"]["route"]["picked_model"], "model-small");

  json check = c.get("/v1/models/check?refresh=true").json_body()["services"];
  ASSERT_EQ(check.size(), 1u);
  EXPECT_EQ(check[0]["provider"], "local");
  EXPECT_EQ(check[0]["ok"], true);
  EXPECT_EQ(check[0]["models"], 2);
  EXPECT_EQ(check[0]["offered"], true);

  EXPECT_EQ(c.get("/v1/providers/openai/models").status, 404);  // no key saved
  EXPECT_EQ(c.send("PUT", "/v1/providers/local/model", {{"choice", 3}}).status, 422);
  save_key("xai", "xai-refused-key");
  ai.behave({{}, 401, "{}"});
  Response refused = c.get("/v1/providers/xai/models");
  EXPECT_EQ(refused.status, 502);
  EXPECT_NE(refused.body.find("xAI refused the key"), std::string::npos) << refused.body;
}

TEST_F(OwnService, TheServerAddressMustBeOnThisComputer) {
  struct Case {
    const char* typed;
    int status;
    json kept;
  } cases[] = {
      {"localhost:1234/v1", 200, "http://localhost:1234"},
      {" http://[::1]:8080/ ", 200, "http://[::1]:8080"},
      {"https://127.0.0.1:9443", 200, "https://127.0.0.1:9443"},
      {"http://example.com:11434", 422, nullptr},
      {"http://192.168.1.10:11434", 422, nullptr},
      {"ftp://127.0.0.1:21", 422, nullptr},
      {"http://me:pw@127.0.0.1:1", 422, nullptr},
      {"http://127.0.0.1:11434/api", 422, nullptr},
      {"", 200, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    Response r = use_server(k.typed);
    EXPECT_EQ(r.status, k.status) << r.body;
    if (k.status == 200) EXPECT_EQ(c.get("/v1/settings/ai-server").json_body()["url"], k.kept);
  }
}

TEST_F(OwnService, WithoutAServiceTheBuiltInReplySaysHowToSetOneUp) {
  auto frames = chat("Anyone there?");
  std::string text = last_of(frames, "done")["message"]["content"];
  EXPECT_NE(text.find("under Connectors, save a key for Anthropic, OpenAI or xAI"), std::string::npos);
  EXPECT_TRUE(ai.seen().empty());
}
