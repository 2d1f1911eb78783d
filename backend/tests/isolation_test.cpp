// Two accounts on one backend: the second walks every route that names something, using the
// first account's real ids, and must neither see nor change anything of the first.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app.hpp"
#include "harness.hpp"
#include "loopback.hpp"

using namespace korvi_test;

namespace {

// Replies are searched for this as raw bytes, so it holds no character that JSON would escape.
const std::string kMarker = "zq-only-for-ann";

}  // namespace

// Ann's data is created and photographed first, then Bob calls each parameterised route of the
// chosen kinds with her ids. A leak shows as the marker in his reply, a change as a difference
// between her two snapshots.
TEST(Isolation, NoRouteLetsOneAccountReachAnothersThings) {
  TempDir dir;
  TestServer server(TestServer::options(dir.path()));
  const unsigned port = server.port();
  Client ann = sign_in(port, "ann@korvi.test");

  // Ann's things, each carrying the marker.
  std::map<std::string, std::string> ids;
  // The keys are looked up by the parameter names in the route patterns, so a key that matches no
  // name there would leave that route tried with a placeholder only.
  ids["project"] = ann.send("POST", "/v1/projects", {{"name", kMarker}}).json_body()["id"];
  ids["conversation"] =
      ann.send("POST", "/v1/conversations", {{"project_id", ids["project"]}, {"title", kMarker}}).json_body()["id"];
  request(port, {"POST", "/__control/chat-scenarios", {}, json{{"name", "burst"}, {"count", 2}}.dump()});
  ann.send("POST", "/v1/chat/stream", {{"conversation_id", ids["conversation"]}, {"message", kMarker}});
  json messages = ann.get("/v1/conversations/" + ids["conversation"] + "/messages").json_body();
  // One turn leaves Ann's message and the reply; the size is asserted before messages[1] is read.
  ASSERT_EQ(messages.size(), 2u);
  ids["message"] = messages[1]["id"];
  // The marker is in both the file name and the content, so a leak of either is caught. Bob's
  // uploads send this same part, so a route that took his file and echoed its name would fail too.
  std::string part = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + kMarker +
                     ".txt\"\r\nContent-Type: text/plain\r\n\r\n" + kMarker + "\r\n--b--\r\n";
  Response file =
      request(port, {"POST",
                     "/v1/conversations/" + ids["conversation"] + "/files",
                     {{"Authorization", "Bearer " + ann.token}, {"Content-Type", "multipart/form-data; boundary=b"}},
                     part});
  ASSERT_EQ(file.status, 201) << file.body;
  ids["file"] = file.json_body()["id"];
  // The file's reading finishes on its own; the snapshots below must not see that as a change.
  for (int i = 0; i < 500; ++i) {
    // The wait is at most 500 rounds of 10 ms, about five seconds plus the requests, and then goes
    // on without failing.
    if (ann.get("/v1/conversations/" + ids["conversation"] + "/files").json_body()[0]["extraction_status"] == "ready")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ids["path"] = file.json_body()["path"];
  json share = ann.send("POST", "/v1/conversations/" + ids["conversation"] + "/share-chat", json::object()).json_body();
  if (share.contains("id") && share["id"].is_string()) ids["share"] = share["id"];
  ann.send("PUT", "/v1/settings/personalization", {{"nickname", kMarker}});

  // Bodies are joined byte for byte, so a changed order or timestamp counts as a change too.
  auto snapshot = [&] {
    std::string all;
    for (const std::string& path : std::vector<std::string>{
             "/v1/projects", "/v1/conversations", "/v1/conversations/" + ids["conversation"],
             "/v1/conversations/" + ids["conversation"] + "/messages",
             "/v1/conversations/" + ids["conversation"] + "/files", "/v1/settings/personalization", "/v1/shares"})
      all += path + " " + ann.get(path).body + "\n";
    return all;
  };
  const std::string before = snapshot();
  // Without this, two equal snapshots of error replies would pass the final comparison.
  ASSERT_NE(before.find(kMarker), std::string::npos);

  std::string bob = sign_in(port, "bob@korvi.test").token;
  // Group 1 is the parameter's name; an optional suffix such as ":word" is matched but ignored.
  const std::regex param(R"(\{([a-z_]+)(:[a-z]+)?\})");
  int walked = 0;
  for (const auto& route : korvi_api::build_routes()) {
    using korvi_api::Kind;
    if (route.path.find('{') == std::string::npos) continue;
    if (route.kind != Kind::Json && route.kind != Kind::Upload && route.kind != Kind::Stream &&
        route.kind != Kind::Media)
      continue;
    std::string path;
    std::sregex_iterator it(route.path.begin(), route.path.end(), param), end;
    size_t last = 0;
    // Copies the text between parameters and puts an id in place of each. For "/a/{file}/b" the
    // match is at 3 with length 6, so "/a/" and the id are added, last becomes 9 and the tail "/b"
    // follows the loop.
    for (; it != end; ++it) {
      path += route.path.substr(last, it->position() - last);
      auto known = ids.find((*it)[1]);
      path += known != ids.end() ? known->second : "zzz";
      last = it->position() + it->length();
    }
    path += route.path.substr(last);
    const std::string method = route.method == "*" ? "GET" : route.method;
    const bool upload = route.kind == Kind::Upload;
    const std::string body = method == "GET" ? "" : upload ? part : "{}";
    std::string head = method + " " + path +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Bearer " + bob +
                       "\r\nContent-Type: " + (upload ? "multipart/form-data; boundary=b" : "application/json") +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Event streams stay open: what they send in their first seconds is what is checked.
    int fd = loopback_connect(port, 1);
    // request() would wait for a close that an open stream never sends. Here one silent second, or
    // three in all, ends the read, and read_bounded closes fd.
    send_all(fd, head + body);
    std::string reply = read_bounded(fd, 3);
    ++walked;
    SCOPED_TRACE(method + " " + route.path);
    // The status is not checked: a refusal and an empty success are equally fine as long as the
    // marker is absent.
    EXPECT_EQ(reply.find(kMarker), std::string::npos) << reply.substr(0, 400);
    // Some routes end the caller's own session; the walk goes on as Bob again.
    if (request(port, {"GET", "/v1/auth/me", {{"Authorization", "Bearer " + bob}}, ""}).status == 401)
      bob = sign_in(port, "bob@korvi.test").token;
  }
  // Fails if the filters above ever skip the whole route table.
  EXPECT_GT(walked, 0);
  EXPECT_EQ(snapshot(), before);
}
