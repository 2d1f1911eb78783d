// Agent work as the chat and the workspace see it: a scripted run's progress rows, steps, files and
// file set; stopping, trying again and deleting; the viewer and the file actions, which never
// leave a task's file area and never start a program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "harness.hpp"

using namespace korvi_test;
namespace fs = std::filesystem;

namespace {

// The members build on each other in this order: the server needs the folder paths, the client
// needs the server and the email, and the chat needs the client. They are destroyed in reverse, so
// the server goes before its folder does.
struct AgentWork : ::testing::Test {
  TempDir dir;
  std::string downloads = dir.path() + "/Downloads";
  // The options are changed inside a lambda because the downloads folder has to be set before the
  // server is constructed.
  TestServer server{[this] {
    auto o = TestServer::options(dir.path());
    o.downloads_dir = downloads;
    return o;
  }()};
  std::string email = "agent@korvi.test";
  Client client = sign_in(server.port(), email);
  std::string chat = client.send("POST", "/v1/conversations", {{"title", "Work"}}).json_body()["id"];

  // Calls a test control route without a session, which is why a scripted run has to be told the
  // account's email. A null body is sent as no body at all. A status of 300 or more fails the test
  // but does not end it.
  json control(const std::string& method, const std::string& path, json body = json::object()) {
    if (method == "POST" && path == "/__control/agent-run") body["email"] = email;
    Response r = request(server.port(), {method, path, {}, body.is_null() ? "" : body.dump()});
    EXPECT_LT(r.status, 300) << path << " " << r.body;
    return r.body.empty() ? json() : r.json_body();
  }
  // Starts a scripted run in the fixture's chat. The reply names the run, its file tasks, its file
  // set, its reply message and the path that stops it, and the tests use these to follow the run.
  json start(json body) {
    body["conversation_id"] = chat;
    return control("POST", "/__control/agent-run", body);
  }
  // Asks again until `done` holds; gives up (failing) after a generous while.
  json until(const std::function<json()>& ask, const std::function<bool(const json&)>& done) {
    // The pauses alone add up to 15 seconds (1500 times 10 ms), and the requests come on top. When
    // time runs out the last answer is still returned, so the caller goes on with a value that did
    // not meet its condition.
    json last;
    for (int i = 0; i < 1500; ++i) {
      last = ask();
      if (done(last)) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "never settled: " << last.dump();
    return last;
  }
  // Joins the ids with commas, as in "a,b,c", and asks for them in one request. Run ids and file
  // task ids both work, and a deleted one is simply absent from the answer.
  json rows(const json& ids) {
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ",") + id.get<std::string>();
    return client.get("/v1/tasks/progress?ids=" + list).json_body()["tasks"];
  }
  // Gives the first file set card in the chat, or null while there is none. Messages without cards
  // are skipped through the empty default.
  json file_set_card() {
    for (const auto& m : client.get("/v1/conversations/" + chat + "/messages").json_body())
      for (const auto& c : m.value("cards", json::array()))
        if (c.value("type", "") == "file_set") return c;
    return nullptr;
  }
  // Waits only until the card exists. Its count can still grow after a retry, so a test that needs
  // a certain count has to wait for that itself.
  json settled_set() {
    return until([&] { return file_set_card(); }, [](const json& c) { return c.is_object(); });
  }
  // The answer is an envelope with its own `status` and `data`. Callers check that inner status,
  // because the HTTP status is not looked at here.
  json activity(const std::string& query = "") {
    return client.get("/v1/cloud-activity/conversations/" + chat + "/activity" + query).json_body();
  }
};

// Reads in binary so that the bytes compare exactly with what the server sends. A file that cannot
// be opened gives an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST_F(AgentWork, ScriptedRunEndsWithItsFilesGatheredAndEveryStepAccountedFor) {
  // Three files are asked for and one is made to fail, so the set ends with two files and one
  // skipped.
  json run = start({{"files", 3}, {"fail", true}});
  json working = client.get("/v1/cloud-activity/conversations/" + chat + "/working").json_body();
  // The chat's working record and the start reply must give the same stop path, since a client may
  // take it from either.
  EXPECT_EQ(working["data"]["working"]["stop"]["path"], run["stop_path"]);

  json card = settled_set();
  EXPECT_EQ(card["count"], 2);
  ASSERT_EQ(card["skipped"].size(), 1u);
  EXPECT_EQ(card["skipped"][0]["state"], "failed");
  EXPECT_EQ(card["skipped"][0]["reason"], "The data source didn't answer.");

  json r = rows(run["task_ids"]);
  // The rows are read by position: the first file was made and the third is the one that failed. A
  // failed row offers a retry and no cancel.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["state"], "done");
  EXPECT_EQ(r[0]["file"]["name"], "Summary.md");
  EXPECT_EQ(r[0]["file"]["kind_label"], "Markdown");
  EXPECT_EQ(r[2]["state"], "failed");
  EXPECT_EQ(r[2]["can_retry"], true);
  EXPECT_EQ(r[2]["can_cancel"], false);
  EXPECT_TRUE(r[2]["elapsed_s"].is_number());

  // The run ends once its files did, as failed since one of them did not come; the chat has no
  // working record any more.
  json ended = until([&] { return rows(json::array({run["run_id"]})); },
                     [](const json& x) { return x.size() == 1 && x[0]["state"] != "working" && x[0]["state"] != "waiting"; });
  EXPECT_EQ(ended[0]["state"], "failed");
  EXPECT_TRUE(client.get("/v1/cloud-activity/conversations/" + chat + "/working").json_body()["data"]["working"].is_null());

  // Steps: increasing ids, none left running, the failed file step marked failed, the picture-less
  // files without thumbnails; asking after the highest id gives nothing new.
  json act = activity("?after=0&limit=1000");
  // The page limit is set well above the number of steps, so this one answer serves as the full
  // list for the paging checks below.
  ASSERT_EQ(act["status"], 200);
  long long prev = 0;
  std::set<std::string> statuses;
  // Ids must rise strictly, starting above 0, because a client asks for news by sending the
  // highest id it has seen. An equal or lower id would be missed.
  for (const auto& s : act["data"]["events"]) {
    EXPECT_GT(s["id"].get<long long>(), prev);
    prev = s["id"];
    // Each step is kept as "key=status", for example "check=done", so one lookup tests both the
    // step and how it ended.
    statuses.insert(s["key"].get<std::string>() + "=" + s["status"].get<std::string>());
    EXPECT_NE(s["status"], "running") << s.dump();
  }
  EXPECT_TRUE(statuses.count("check=done"));
  EXPECT_TRUE(statuses.count("file:" + run["task_ids"][2].get<std::string>() + "=failed"));
  // The activity feed has its own words for the ending: the run is "stopped" and its background
  // job "done", although the task itself counts as failed.
  EXPECT_EQ(act["data"]["runs"][0]["status"], "stopped");
  EXPECT_EQ(act["data"]["runs"][0]["reply_message_id"], run["message_id"]);
  // `prev` is now the highest id, so asking after it must give an empty list.
  EXPECT_TRUE(activity("?after=" + std::to_string(prev))["data"]["events"].empty());
  json jobs = client.get("/v1/cloud-activity/conversations/" + chat + "/background-jobs").json_body()["data"]["jobs"];
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["status"], "done");

  // A short page first, then the rest after its last id.
  json page = activity("?after=0&limit=2")["data"]["events"];
  ASSERT_EQ(page.size(), 2u);
  // Continues after the second id of the short page. The two parts must add up to the full list,
  // which they would not if a step were lost or given twice at the join.
  json rest = activity("?after=" + std::to_string(page[1]["id"].get<long long>()))["data"]["events"];
  EXPECT_EQ(page.size() + rest.size(), act["data"]["events"].size());

  // The details card lists the run's parts, files and screenshots; a shot is a PNG.
  json detail = client.get("/v1/tasks/" + run["run_id"].get<std::string>() + "/detail").json_body();
  EXPECT_EQ(detail["steps"].size(), 3u);
  EXPECT_EQ(detail["status"], "failed");
  // The label must not claim success when the status is "failed", and the error has to carry the
  // failed file's own reason.
  EXPECT_NE(detail["status_label"], "Done");
  EXPECT_NE(detail["error"].get<std::string>().find("The data source didn't answer."), std::string::npos) << detail["error"];
  EXPECT_EQ(detail["files"].size(), 2u);
  // Stops the test here if there is no screenshot, because the next request uses the first one.
  ASSERT_FALSE(detail["shots"].empty());
  Response shot = client.get("/v1/tasks/" + run["run_id"].get<std::string>() + "/shots/" + detail["shots"][0].get<std::string>());
  EXPECT_EQ(shot.status, 200);
  // A PNG starts with one byte that is not text, followed by the letters "PNG", so the comparison
  // skips the first byte.
  EXPECT_EQ(shot.body.substr(1, 3), "PNG");
}

TEST_F(AgentWork, RefusalsComeInTheEnvelopeAndPassOn) {
  // The planted refusal is used up by one request: the first call below gets it and the second is
  // answered normally.
  control("POST", "/__control/cloud-activity-refusals", {{"kind", "offline"}});
  json refused = activity();
  EXPECT_NE(refused["status"], 200);
  EXPECT_EQ(refused["data"]["kind"], "offline");
  EXPECT_EQ(activity()["status"], 200);
}

TEST_F(AgentWork, StopEndsTheRunAndWhatItStartedAndRetryMakesTheFile) {
  // The stop has to arrive before the first file is made, because all three rows are expected to
  // be cancelled.
  json run = start({{"files", 3}, {"fail", false}, {"hold", true}, {"tick_ms", 60}});
  json stopped = client.send("POST", "/v1/cloud-activity-stop", {{"path", run["stop_path"]}}).json_body();
  EXPECT_EQ(stopped["stopped"], true);
  json r = rows(run["task_ids"]);
  for (const auto& row : r) {
    EXPECT_EQ(row["state"], "cancelled") << row.dump();
    EXPECT_EQ(row["can_retry"], true);
  }
  // The run is asked for by its own id, since stopping must end it as well as the files it
  // started.
  EXPECT_EQ(rows(json::array({run["run_id"]}))[0]["state"], "cancelled");
  json card = settled_set();
  // A stopped run still gets its set card, with no files and all three listed as skipped.
  EXPECT_EQ(card["count"], 0);
  EXPECT_EQ(card["skipped"].size(), 3u);
  EXPECT_TRUE(client.get("/v1/cloud-activity/conversations/" + chat + "/working").json_body()["data"]["working"].is_null());
  // The reply is kept in a name: looping over a part of a temporary would read freed memory.
  const json events = activity()["data"]["events"];
  for (const auto& s : events) EXPECT_NE(s["status"], "running") << s.dump();

  // Trying one again makes its file, and the set card gathers it.
  std::string first = run["task_ids"][0];
  EXPECT_EQ(client.send("POST", "/v1/tasks/" + first + "/retry", json::object()).status, 200);
  // Sent straight after the first retry, when the task has already been put back to work, so it is
  // refused.
  EXPECT_EQ(client.send("POST", "/v1/tasks/" + first + "/retry", json::object()).status, 409);
  until([&] { return rows(json::array({first})); }, [](const json& x) { return x[0]["state"] == "done"; });
  // The row and the card are waited for separately, because the card may take in the file a little
  // after the row says "done".
  until([&] { return file_set_card(); }, [](const json& c) { return c["count"] == 1; });

  // Trying the run again makes the rest, and the run ends once they are made.
  EXPECT_EQ(client.send("POST", "/v1/tasks/" + run["run_id"].get<std::string>() + "/retry", json::object()).status, 200);
  until([&] { return rows(json::array({run["run_id"]})); }, [](const json& x) { return x[0]["state"] == "done"; });
  // The file from the single retry stays counted, and retrying the run adds the other two: 1 + 2 =
  // 3.
  EXPECT_EQ(file_set_card()["count"], 3);
}

TEST_F(AgentWork, DeletingARunningRunNeedsStopAndTakesItsFiles) {
  // With `hold` the run stays running even after its only file is made, which is the state this
  // test needs.
  json run = start({{"files", 1}, {"fail", false}, {"hold", true}});
  std::string file_task = run["task_ids"][0];
  // Waits until the file exists, so that the deletion has an artifact and a folder on disk to
  // remove.
  until([&] { return rows(json::array({file_task})); }, [](const json& x) { return x[0]["state"] == "done"; });
  // The artifact id is read now because the row is gone once the run is deleted.
  std::string art = rows(json::array({file_task}))[0]["file"]["artifact_id"];
  std::string id = run["run_id"];
  Response refused = client.send("DELETE", "/v1/tasks/" + id, json());
  EXPECT_EQ(refused.status, 409);
  // The text must start with "running: ", which is how this refusal can be told from another one
  // with the same status.
  EXPECT_EQ(refused.json_body()["detail"].get<std::string>().rfind("running: ", 0), 0u);
  EXPECT_EQ(client.send("DELETE", "/v1/tasks/" + id + "?stop=true", json()).status, 204);
  // Only the run was deleted by id, but its file task goes with it, along with the artifact in the
  // viewer and the folder on disk.
  EXPECT_TRUE(rows(json::array({id, file_task})).empty());
  EXPECT_EQ(client.get("/v1/viewer/artifact/" + art).status, 404);
  EXPECT_FALSE(fs::exists(dir.path() + "/uploads/tasks/" + file_task));
}

TEST_F(AgentWork, ViewerAndFileActionsStayInsideTheTaskAndNeverStartPrograms) {
  json run = start({{"files", 4}, {"fail", false}});
  // The card itself is not needed here. The call is a wait, so that the rows below already have
  // their files.
  settled_set();
  json r = rows(run["task_ids"]);
  auto art = [&](int i) { return r[i]["file"]["artifact_id"].get<std::string>(); };
  // The place on disk is uploads/tasks, then the task id, then the file name. Knowing it lets the
  // test compare bytes and later change the files behind the server's back.
  auto on_disk = [&](int i) {
    return dir.path() + "/uploads/tasks/" + r[i]["id"].get<std::string>() + "/" + r[i]["file"]["name"].get<std::string>();
  };

  // Pairs each file with the viewer mode it should get and the field that carries its content. The
  // image has no such field and is checked only through its `url`.
  struct Case {
    int file;
    const char* mode;
    const char* field;
  } cases[] = {{0, "text", "text"}, {1, "html", "html"}, {2, "image", nullptr}, {3, "text", "text"}};
  for (const auto& c : cases) {
    json v = client.get("/v1/viewer/artifact/" + art(c.file)).json_body();
    EXPECT_EQ(v["mode"], c.mode) << v.dump();
    if (c.field) EXPECT_EQ(v[c.field], read_all(on_disk(c.file)));
    // Each file, text or not, must also come back byte for byte from the address the viewer gives.
    Response bytes = client.get(v["url"].get<std::string>());
    EXPECT_EQ(bytes.body, read_all(on_disk(c.file))) << v["url"];
  }

  // Saving twice never overwrites.
  EXPECT_EQ(client.send("POST", "/v1/viewer/artifact/" + art(0) + "/save", json::object()).json_body()["name"], "Summary.md");
  // The second save finds the name taken and gets a number before the extension, and its content
  // must still match the file.
  EXPECT_EQ(client.send("POST", "/v1/viewer/artifact/" + art(0) + "/save", json::object()).json_body()["name"],
            "Summary (1).md");
  EXPECT_EQ(read_all(downloads + "/Summary (1).md"), read_all(on_disk(0)));

  // Opening goes to the desktop's opener (recorded under test control); a program is shown instead;
  // with no file manager answering, its folder opens.
  control("DELETE", "/__control/launches", nullptr);
  // Returns the reply to the one asking. What was really launched is recorded by the server and
  // read further down.
  auto open = [&](int i, bool reveal) {
    return client.send("POST", "/v1/viewer/artifact/" + art(i) + "/open", {{"reveal", reveal}}).json_body();
  };
  EXPECT_EQ(open(0, false)["done"], "opened");
  EXPECT_EQ(open(0, true)["done"], "revealed");
  ::chmod(on_disk(3).c_str(), 0755);
  // The execute permission set just above is what makes this file count as a program. It was asked
  // to be opened, but it is revealed instead, with a note.
  json prog = open(3, false);
  EXPECT_EQ(prog["done"], "revealed");
  EXPECT_TRUE(prog["note"].is_string());
  EXPECT_EQ(client.send("POST", "/v1/viewer/artifact/reveal", {{"ids", {art(0), art(1)}}}).status, 200);
  // From here on no file manager answers, so the reveal that follows has to fall back to opening
  // the folder.
  control("PUT", "/__control/launcher", {{"file_manager", false}});
  open(1, true);
  json launches = control("GET", "/__control/launches", nullptr)["launches"];
  // Five launches in the order they were asked for: the first file opened, then revealed, the
  // program revealed, two files revealed together, and the folder of the second file opened.
  ASSERT_EQ(launches.size(), 5u);
  EXPECT_EQ(launches[0]["action"], "open");
  // The path is resolved first, since the temporary folder may itself be reached through a link
  // while the recorded path has none.
  EXPECT_EQ(launches[0]["path"], fs::canonical(on_disk(0)).string());
  EXPECT_EQ(launches[1]["action"], "reveal");
  EXPECT_EQ(launches[2]["action"], "reveal");
  // Two files revealed together make one launch with two addresses, not two launches.
  EXPECT_EQ(launches[3]["uris"].size(), 2u);
  EXPECT_EQ(launches[4]["action"], "open_folder");
  // No launch may name the program itself as its path. A launch without a path gives an empty
  // string and passes.
  for (const auto& l : launches) EXPECT_NE(l.value("path", ""), fs::canonical(on_disk(3)).string());

  // A file swapped for a link out of the area is no longer reachable; neither is a shot named
  // with a path.
  fs::remove(on_disk(0));
  // The link takes the file's exact name and place, so a check of the path text alone would still
  // accept it. Both viewing and opening have to notice where it leads.
  fs::create_symlink("/etc/hostname", on_disk(0));
  EXPECT_EQ(client.get("/v1/viewer/artifact/" + art(0)).status, 404);
  EXPECT_EQ(client.send("POST", "/v1/viewer/artifact/" + art(0) + "/open", {{"reveal", false}}).status, 404);
  const std::string shots = "/v1/tasks/" + run["run_id"].get<std::string>() + "/shots/";
  // "%2E%2E" decodes to "..", so this asks for the parent folder as if it were a screenshot.
  EXPECT_EQ(client.get(shots + "%2E%2E").status, 404);
  // Encoded slashes may be refused as a bad request or looked up and not found, and either answer
  // keeps the path out.
  int slashed = client.get(shots + "..%2F..%2F" + r[0]["id"].get<std::string>()).status;
  EXPECT_TRUE(slashed == 400 || slashed == 404) << slashed;

  json live = client.get("/v1/tasks/" + run["run_id"].get<std::string>() + "/live").json_body();
  EXPECT_EQ(live["image"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);

  // The set's zip holds its files and is made once.
  json zip = client.send("POST", "/v1/file-sets/" + run["set_id"].get<std::string>() + "/zip", json::object()).json_body()["zip"];
  EXPECT_EQ(zip["kind_label"], "Zip archive");
  json again = client.send("POST", "/v1/file-sets/" + run["set_id"].get<std::string>() + "/zip", json::object()).json_body()["zip"];
  // The second request must give the same artifact, and the card has to point at it too.
  EXPECT_EQ(again["artifact_id"], zip["artifact_id"]);
  EXPECT_EQ(file_set_card()["zip"]["artifact_id"], zip["artifact_id"]);
  // The name is taken from the reply, since saving may choose another one when it is already in
  // use.
  std::string saved = client.send("POST", "/v1/viewer/artifact/" + zip["artifact_id"].get<std::string>() + "/save", json::object())
                          .json_body()["name"];
  std::string bytes = read_all(downloads + "/" + saved);
  // These four bytes begin a zip's first entry. The length is given so that exactly four are
  // compared.
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  // A zip keeps entry names uncompressed even when the content is packed, so the name can be found
  // in the raw bytes.
  EXPECT_NE(bytes.find("Overview.html"), std::string::npos);
}

TEST_F(AgentWork, AWorkingJobHearsWhatTheUserSaysAndAnswersOrHandsItToTheChat) {
  auto say = [&](const std::string& text) { return client.send("POST", "/v1/cloud-task-message/" + chat, {{"text", text}}); };
  // With no job working in the chat there is nobody to hear the message.
  EXPECT_EQ(say("how is it going?").status, 404);

  // Kept in a variable because the reply to "Please stop" must hand back exactly this request.
  json stop = {{"method", "POST"}, {"path", "/v1/films/film-1/stop"}};
  // Plants a working film job without running one, so the answers below depend only on the message
  // text.
  control("PUT", "/__control/cloud-working",
          {{"conversation_id", chat}, {"working", {{"kind", "film"}, {"id", "film-1"}, {"title", "your film"}, {"stop", stop}}}});
  // `routed` says where the message went, and `answered` whether the reply holds an answer from
  // the job. A message that is about something else goes to the chat and has none.
  struct Case {
    std::string text;
    int status;
    std::string routed;
    bool answered;
  };
  // Only the change gives 202. The status question, the message for the chat and the stop all give
  // 200.
  for (const Case& c : {Case{"How far along is it?", 200, "status", true}, Case{"Also make the sky blue", 202, "change", true},
                        Case{"Tell me about Oslo", 200, "chat", false}, Case{"Please stop", 200, "stop", true}}) {
    Response r = say(c.text);
    json body = r.json_body();
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(body["routed"], c.routed) << c.text;
    EXPECT_EQ(body.contains("answer"), c.answered) << c.text;
    // Saying "stop" does not stop the job by itself: `done` is false and the reply carries the
    // stop request for the client to send.
    if (c.routed == "stop") {
      EXPECT_EQ(body["done"], false);
      EXPECT_EQ(body["task"]["stop"], stop);
    }
  }
  json working = client.get("/v1/cloud-activity/conversations/" + chat + "/working").json_body()["data"]["working"];
  // The job's record keeps all four messages in order, including the one that was handed to the
  // chat.
  EXPECT_EQ(working["heard"], json::array({"How far along is it?", "Also make the sky blue", "Tell me about Oslo", "Please stop"}));

  // Replaces the planted job with one that takes no messages. That is a refusal with its own code
  // and a text to show, not a missing job.
  control("PUT", "/__control/cloud-working", {{"conversation_id", chat}, {"working", {{"kind", "film"}, {"takes_messages", false}}}});
  Response refused = say("make it longer");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.json_body()["code"], "cannot_take_messages");
  EXPECT_FALSE(refused.json_body().value("detail", "").empty());

  // Another account's chat is not reachable by its id.
  Client other = sign_in(server.port(), "other@korvi.test");
  // A job is still planted in this chat and its owner would get 409, so the 404 here comes from
  // the account and not from an idle chat.
  EXPECT_EQ(other.send("POST", "/v1/cloud-task-message/" + chat, {{"text", "stop"}}).status, 404);
}

// This desktop has no Apple apps and no settings page that grants them, so nothing the Apple apps
// panel is given points at another system's help pages.
TEST_F(AgentWork, TheAppleAppsPanelIsPointedAtNoOtherSystemsPages) {
  json apps = client.get("/v1/apple/apps").json_body()["apps"];
  ASSERT_FALSE(apps.empty());
  // Stays null unless an app with the status "denied" turns up. Requiring one below makes sure the
  // check of `settings_url` covered an app that lacks permission.
  json denied;
  for (const auto& a : apps) {
    EXPECT_TRUE(a["settings_url"].is_null()) << a.dump();
    if (a["status"] == "denied") denied = a;
  }
  EXPECT_FALSE(denied.is_null());
  // The app is switched on first, so that the next request is about reading its messages and
  // nothing else.
  ASSERT_EQ(client.send("PUT", "/v1/apple/apps/messages", {{"on", true}}).status, 200);
  json reading = client.send("PUT", "/v1/apple/messages/reading", {{"on", true}}).json_body();
  EXPECT_EQ(reading["needs_fda"], true);
  // Reading was asked for but stays off, because the permission it needs is missing.
  EXPECT_EQ(reading["app"]["reading"], false);
  EXPECT_TRUE(reading["url"].is_null()) << reading.dump();
  // Searches the whole reply as text, so an address inside one of the steps would be caught as
  // well as one in `url`.
  EXPECT_EQ(reading.dump().find("http"), std::string::npos) << reading.dump();
  // With no page to point at, the reply must still tell the user something in its steps.
  EXPECT_FALSE(reading["steps"].empty());
}
