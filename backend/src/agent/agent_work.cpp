// Agent work as it happens: files appear when their task is done, a batch of files gathers into one
// file set card when its last task ends, and stopping a run stops what it started.
#include "agent/agent_work.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>

#include "desktop_files.hpp"
#include "handlers/common.hpp"
#include "work/tasks.hpp"

namespace korvi_api::handlers {

namespace {

// Changes ASCII letters only and ignores the locale, so other bytes of a UTF-8 string stay as they
// are.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Tries the exact type first, then the image and video families, and last the extension in
// capitals: "audio/mpeg" with "song.mp3" gives "MP3". A type with parameters, such as "text/html;
// charset=utf-8", does not match the table and falls through to the extension.
std::string kind_label_for(const std::string& content_type, const std::string& name) {
  static const std::pair<const char*, const char*> kLabels[] = {
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "Word document"},
      {"application/pdf", "PDF"},
      {"text/markdown", "Markdown"},
      {"text/html", "Web page"},
      {"text/plain", "Text"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "Spreadsheet"},
      {"text/csv", "Spreadsheet (CSV)"},
      {"application/zip", "Zip archive"}};
  std::string type = lower(content_type);
  for (const auto& [t, label] : kLabels)
    if (type == t) return label;
  if (starts_with(type, "image/")) return "Image";
  if (starts_with(type, "video/")) return "Video";
  size_t dot = name.rfind('.');
  // No dot, or a dot at the very end as in "notes.", leaves no extension to show.
  if (dot == std::string::npos || dot + 1 >= name.size()) return "File";
  std::string ext = name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(g_ascii_toupper(c));
  return ext;
}

std::optional<json> find_artifact(App& app, const std::string& user, const std::string& id) {
  if (!valid_id(id)) return std::nullopt;
  return app.store->get("artifact", user, id);
}

std::vector<json> artifacts_of(App& app, const std::string& user, const std::string& owner_id) {
  return app.store->list("artifact", user, owner_id);
}

// Writes the file before its record, so a failed write leaves no record behind. The record keeps
// the cleaned name, not the one asked for, because artifact_path finds the file by it. It is filed
// under owner_id, which is what artifacts_of lists by.
std::optional<json> add_artifact(App& app, const std::string& user, const std::string& area_rel,
                                 const std::string& owner_id, const std::string& conversation_id,
                                 const std::string& name, const std::string& content_type, const std::string& data) {
  std::string file_name = safe_file_name(name);
  if (!write_in_area(app.files_dir + "/" + area_rel, file_name, data)) return std::nullopt;
  json a = {{"id", new_id("art")},
            {"owner_id", owner_id},
            {"conversation_id", conversation_id.empty() ? json(nullptr) : json(conversation_id)},
            {"name", file_name},
            {"content_type", content_type},
            {"size_bytes", data.size()},
            {"area", area_rel},
            {"created_at", now_iso()}};
  if (!app.store->put("artifact", user, a["id"], owner_id, a)) return std::nullopt;
  return a;
}

std::optional<std::string> artifact_path(App& app, const json& artifact) {
  std::string area = text_of(artifact, "area");
  // An empty area would point at the files folder itself. Two dots anywhere refuse the path, even
  // inside a name like "a..b".
  if (area.empty() || area.find("..") != std::string::npos) return std::nullopt;
  return path_in_area(app.files_dir + "/" + area, text_of(artifact, "name"));
}

// The artifact must have id, name and content_type: [] on a const json does not add a missing key.
// Only the size has a fallback.
json file_card(const json& a) {
  return {{"artifact_id", a["id"]},
          {"name", a["name"]},
          {"content_type", a["content_type"]},
          {"kind_label", kind_label_for(text_of(a, "content_type"), text_of(a, "name"))},
          {"size_bytes", a.value("size_bytes", 0)}};
}

// Any status not named here counts as working, which covers "planning" and "executing" and also an
// empty or unknown one.
std::string progress_state(const std::string& status) {
  if (status == "queued" || status == "proposed") return "waiting";
  if (status == "completed") return "done";
  if (status == "failed") return "failed";
  if (status == "cancelled" || status == "interrupted") return "cancelled";
  return "working";
}

// Tasks are stored under their project, not their parent, so this goes through all of the user's
// tasks and picks by parent_task_id.
std::vector<json> parts_of(App& app, const std::string& user, const std::string& run_id) {
  std::vector<json> out;
  for (auto& t : app.store->list("task", user, std::nullopt))
    if (text_of(t, "parent_task_id") == run_id) out.push_back(std::move(t));
  // A part without an order sorts as 0; parts with equal orders come in no fixed sequence.
  std::sort(out.begin(), out.end(), [](const json& a, const json& b) {
    return a.value("order", 0) < b.value("order", 0);
  });
  return out;
}

// True when at least one stop took effect, be it the run's or a part's. In the loop the stop call
// stands left of the ||, so it still runs for later parts once stopped is true.
bool stop_task_and_parts(App& app, const std::string& user, const std::string& task_id) {
  bool stopped = app.runner->stop(user, task_id);
  // A run's own stop event already stops its parts (after_task_event); this catches parts left
  // going by a run that had ended before.
  for (const auto& part : parts_of(app, user, task_id))
    if (!task_status_is_final(text_of(part, "status"))) stopped = app.runner->stop(user, text_of(part, "id")) || stopped;
  return stopped;
}

// Removes the artifacts with their records first, then sweeps what else lies in the task's area,
// such as the shots of a run.
void remove_task_files(App& app, const std::string& user, const std::string& task_id) {
  for (const auto& a : artifacts_of(app, user, task_id)) {
    // The record goes even when no path can be formed for its file.
    if (auto path = artifact_path(app, a)) g_unlink(path->c_str());
    app.store->remove("artifact", user, text_of(a, "id"));
  }
  std::string area = task_area(app, task_id);
  if (GDir* dir = g_dir_open(area.c_str(), 0, nullptr)) {
    // Names are gathered before anything is deleted, since removing entries while a folder is
    // being read can upset the listing.
    std::vector<std::string> names;
    while (const char* n = g_dir_read_name(dir)) names.emplace_back(n);
    g_dir_close(dir);
    for (const auto& n : names) {
      std::string sub = area + "/" + n;
      // A link to a folder is unlinked like a file, so nothing in the folder it points to is
      // touched.
      if (g_file_test(sub.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(sub.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        if (GDir* d2 = g_dir_open(sub.c_str(), 0, nullptr)) {
          while (const char* m = g_dir_read_name(d2)) g_unlink((sub + "/" + m).c_str());
          g_dir_close(d2);
        }
        g_rmdir(sub.c_str());
      } else {
        g_unlink(sub.c_str());
      }
    }
    // Succeeds only on an empty folder, so it has to come after the loop.
    g_rmdir(area.c_str());
  }
}

namespace {

// The file set card of a batch, from what its tasks left.
json set_card(App& app, const std::string& user, const json& set) {
  json files = json::array(), skipped = json::array();
  double size = 0;
  for (const auto& id : set.value("task_ids", json::array())) {
    if (!id.is_string()) continue;
    auto task = app.store->get("task", user, id.get<std::string>());
    if (!task) continue;
    auto made = artifacts_of(app, user, id.get<std::string>());
    std::string state = progress_state(text_of(task, "status"));
    // A file counts only if its task is done and left an artifact. Every other task still in the
    // store is listed as skipped, with a reason only for a failed one; a task that is gone appears
    // in neither list.
    if (state == "done" && !made.empty()) {
      for (const auto& a : made) {
        files.push_back(file_card(a));
        size += a.value("size_bytes", 0.0);
      }
    } else {
      skipped.push_back({{"title", text_of(task, "title")},
                         {"state", state},
                         {"reason", state == "failed" ? json(text_of(task, "error")) : json(nullptr)}});
    }
  }
  json zip = nullptr;
  // The zip stays null both when none was made and when its artifact no longer exists.
  if (auto z = set.find("zip_artifact_id"); z != set.end() && z->is_string())
    if (auto a = find_artifact(app, user, z->get<std::string>())) zip = file_card(*a);
  return {{"type", "file_set"},
          {"set_id", set["id"]},
          {"title", set.value("title", "Files")},
          {"count", files.size()},
          {"size_bytes", size},
          {"files", files},
          {"skipped", skipped},
          {"zip", zip}};
}

// Puts the card where it belongs: a new message the first time, else the card in that message.
void show_set(App& app, const std::string& user, json set) {
  // Takes the set as its own copy, so the message id can be added to it before it is stored.
  json card = set_card(app, user, set);
  std::string conv = text_of(set, "conversation_id");
  // Replaces the message's whole card list with the new card. If the message is gone, nothing is
  // posted in its place.
  if (auto msg_id = text_of(set, "message_id"); !msg_id.empty()) {
    if (auto msg = app.store->get("message", user, msg_id)) {
      (*msg)["cards"] = json::array({card});
      app.store->put("message", user, msg_id, conv, *msg);
    }
    return;
  }
  std::string line = card["count"] == 1 ? "Here is the file." : "Here are the files.";
  auto msg = add_assistant_message(app, user, conv, line, json::array({card}));
  if (!msg) return;
  // Storing the id makes the next call update this message rather than post a second one.
  set["message_id"] = (*msg)["id"];
  app.store->put("file_set", user, text_of(set, "id"), conv, set);
}

// Ends a run that only waits for its files once none of them is left going (a run told to hold
// works on until stopped).
void finish_run_when_parts_ended(App& app, const std::string& user, const std::string& run_id) {
  // Both settle_batch and after_task_event come here, so a run that has already ended is left
  // alone and is not finished twice.
  auto run = app.store->get("task", user, run_id);
  if (!run || task_status_is_final(text_of(run, "status")) || run->value("hold", false)) return;
  // A part that did not work leaves the run short of what it was asked for, so it ends failed
  // and says which part and why.
  std::string problems;
  // One part still going is enough to leave the run open. Only failed parts add to the problems,
  // so a cancelled one does not make the run fail; a run without parts completes.
  for (const auto& part : parts_of(app, user, run_id)) {
    const std::string status = text_of(part, "status");
    if (!task_status_is_final(status)) return;
    if (status == "failed") {
      if (!problems.empty()) problems += " ";
      problems += text_of(part, "title") + ": " + text_of(part, "error");
    }
  }
  // Uses the same key as the step that run_script left running, so this closes that step rather
  // than adding another.
  json done = {{"steps", json::array({{{"key", "sources"}, {"kind", "background_start"}, {"title", "Check the sources"},
                                        {"background", true}, {"status", "done"}, {"line", "Every source answered."}}})}};
  if (problems.empty()) app.runner->finish(user, run_id, "completed", "Done", done);
  else app.runner->finish(user, run_id, "failed", problems, done);
}

// After a task of a batch ends: the set card once every task ended, and the run done when it
// was waiting only for its files.
void settle_batch(App& app, const std::string& user, const std::string& set_id) {
  // Runs after each ended task of the batch, but gets past the loop only when no listed task is
  // still going; a task no longer in the store does not hold it up. The card is shown before the
  // run is finished.
  auto set = app.store->get("file_set", user, set_id);
  if (!set) return;
  for (const auto& id : set->value("task_ids", json::array())) {
    auto task = id.is_string() ? app.store->get("task", user, id.get<std::string>()) : std::nullopt;
    if (task && !task_status_is_final(text_of(task, "status"))) return;
  }
  show_set(app, user, *set);
  finish_run_when_parts_ended(app, user, text_of(set, "run_id"));
}

}  // namespace

// Builds the card anew from the stored tasks, but uses the set as given, so it must carry its
// current message_id and zip_artifact_id.
void show_file_set(App& app, const std::string& user, const json& set) { show_set(app, user, set); }

}  // namespace korvi_api::handlers

namespace korvi_api {

// The order matters: a completed task's file is stored first, because settle_batch builds the card
// from stored artifacts. A task that has not ended leaves early, after the check for a waiting
// run.
void after_task_event(App& app, const std::string& user, const json& task, const json& event) {
  using namespace handlers;
  const std::string status = text_of(task, "status");
  const std::string id = text_of(task, "id");
  (void)event;
  // A file task leaves its file when it is done.
  if (status == "completed" && task.contains("makes") && artifacts_of(app, user, id).empty()) {
    // Reached only while the task has no artifact, so a repeated event for a completed task does
    // not store a second file.
    const json& makes = task["makes"];
    if (!add_artifact(app, user, "tasks/" + id, id, text_of(task, "conversation_id"), text_of(makes, "name"),
                      text_of(makes, "content_type"), made_content(text_of(makes, "name"))))
      std::fprintf(stderr, "task %s: could not store its file\n", id.c_str());
  }
  if (!task_status_is_final(status)) {
    // A run reaching its last step with its files already made (a run tried again) is done.
    const json& script = task.value("script", json::array());
    // Read as a count of steps, so the current one is at - 1: with five entries and at = 5,
    // script[4] is the holding one. The bounds keep 0 from wrapping around and stop reads past the
    // end. This hold belongs to the script entry; the run's own hold is checked in
    // finish_run_when_parts_ended.
    size_t at = task.value("runner_step", 0u);
    if (text_of(task, "task_kind") == "agent_run" && at >= 1 && at <= script.size() &&
        script[at - 1].value("hold", false))
      finish_run_when_parts_ended(app, user, id);
    return;
  }
  if (text_of(task, "task_kind") == "agent_run") {
    // The conversation may already show a newer run, so the entry goes only if it still names this
    // one.
    auto w = app.cloud_working.find(text_of(task, "conversation_id"));
    if (w != app.cloud_working.end() && text_of(w->second, "id") == id) app.cloud_working.erase(w);
    if (status != "completed")
      for (const auto& part : parts_of(app, user, id))
        if (!task_status_is_final(text_of(part, "status"))) app.runner->stop(user, text_of(part, "id"));
  }
  // File tasks carry a set_id and the run does not, so only the end of a file task settles the
  // batch.
  if (auto set_id = text_of(task, "set_id"); !set_id.empty()) settle_batch(app, user, set_id);
}

}  // namespace korvi_api
