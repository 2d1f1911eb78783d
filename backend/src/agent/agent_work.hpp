#pragma once
// What agent work leaves behind, shared by the run, progress, file and activity handlers: the files
// a task made (artifacts), their card records, file sets and how a task's status reads as progress.
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api::handlers {

// The type the page shows for a file ("PDF", "Image", the extension in capitals, else "File").
std::string kind_label_for(const std::string& content_type, const std::string& name);

// A file Korvi made, stored in its task's (or file set's) area.
std::optional<json> find_artifact(App& app, const std::string& user, const std::string& id);
std::vector<json> artifacts_of(App& app, const std::string& user, const std::string& owner_id);
std::optional<json> add_artifact(App& app, const std::string& user, const std::string& area_rel,
                                 const std::string& owner_id, const std::string& conversation_id,
                                 const std::string& name, const std::string& content_type, const std::string& data);
// The artifact's bytes on disk, only from inside its area.
std::optional<std::string> artifact_path(App& app, const json& artifact);

// A zip archive holding the files as they are (stored, not compressed): each name once.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files);

// The file card record {artifact_id, name, content_type, kind_label, size_bytes}.
json file_card(const json& artifact);

// Progress states: waiting, working, done, failed, cancelled.
std::string progress_state(const std::string& status);

// Stops a task, and for an agent run every one of its tasks still going; false when it had ended.
bool stop_task_and_parts(App& app, const std::string& user, const std::string& task_id);

// Removes the files a task made (records and bytes).
void remove_task_files(App& app, const std::string& user, const std::string& task_id);

// Shows a file set's card in its chat: a new message the first time, else that message's card anew.
void show_file_set(App& app, const std::string& user, const json& set);

// What a scripted file task writes into its file.
std::string made_content(const std::string& name);

// The steps of a scripted file task, failing at the end when asked (its retry runs without).
json file_task_script(const json& task, bool fail);

// A chat's agent runs: {events (the steps after `after`, at most `limit`), groups, runs}, and the
// background jobs among their steps.
json conversation_activity(App& app, const std::string& user, const std::string& conversation, long long after,
                           size_t limit);
json conversation_jobs(App& app, const std::string& user, const std::string& conversation);

// The tasks an agent run started, oldest first.
std::vector<json> parts_of(App& app, const std::string& user, const std::string& run_id);

}  // namespace korvi_api::handlers
