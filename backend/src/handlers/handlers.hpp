/*
 * Declares the request handlers as free functions of one shape: each takes the shared App and one
 * Request and returns a complete Reply by value, which is the signature a HandlerFn pointer holds.
 * Three helpers, open_approval, pending_approvals and skill_candidates, take a user id in place of
 * a request and hand back JSON, so other feature files can call them directly. Handlers written
 * with KORVI_HANDLER, such as set_secret, are static to their own file and register themselves by
 * name, so they are not declared here.
 */
#pragma once
// Every live handler, grouped by the feature file that defines it.
#include "app.hpp"

namespace korvi_api::handlers {

// session.cpp
Reply health(App&, Request&);
Reply auth_status(App&, Request&);
Reply login_info(App&, Request&);
Reply login_start(App&, Request&);
Reply login_poll(App&, Request&);
Reply login_confirm(App&, Request&);
Reply login_password(App&, Request&);
Reply logout(App&, Request&);
Reply account_sign_out(App&, Request&);
Reply me(App&, Request&);
Reply media_token(App&, Request&);
Reply sign_in_page(App&, Request&);
Reply sign_in_submit(App&, Request&);

// ai_notice.cpp
Reply ai_consent(App&, Request&);
Reply ai_consent_accept(App&, Request&);
Reply control_set_ai(App&, Request&);
Reply control_set_cloud_working(App&, Request&);
Reply cloud_activity(App&, Request&);
Reply cloud_activity_stop(App&, Request&);

// settings.cpp
Reply ui_state(App&, Request&);
Reply put_ui_state(App&, Request&);
Reply put_app_state(App&, Request&);
Reply app_settings(App&, Request&);
Reply save_app_settings(App&, Request&);
Reply set_developer_mode(App&, Request&);
Reply personalization(App&, Request&);
Reply save_personalization(App&, Request&);
Reply usage_settings(App&, Request&);
Reply set_usage(App&, Request&);
Reply usage_events(App&, Request&);
Reply usage_recent(App&, Request&);
Reply usage_flush(App&, Request&);
Reply ai_status(App&, Request&);
Reply providers(App&, Request&);
Reply list_notifications(App&, Request&);
Reply read_notifications(App&, Request&);
Reply clear_notifications(App&, Request&);

// conversations.cpp
Reply context(App&, Request&);
Reply list_projects(App&, Request&);
Reply create_project(App&, Request&);
Reply delete_project(App&, Request&);
Reply list_conversations(App&, Request&);
Reply get_conversation(App&, Request&);
Reply create_conversation(App&, Request&);
Reply patch_conversation(App&, Request&);
Reply bulk_archive_conversations(App&, Request&);
Reply delete_conversation(App&, Request&);
Reply bulk_delete_conversations(App&, Request&);
Reply list_messages(App&, Request&);

// chat_context.cpp
Reply conversation_context(App&, Request&);
Reply compact_conversation(App&, Request&);

// approvals.cpp
Reply approval_state(App&, Request&);
Reply decide_approval(App&, Request&);
// Stores a new approval of a chat, waiting for the user; none when it could not be stored.
std::optional<json> open_approval(App&, const std::string& user, const std::string& conversation, json fields);
// The approvals still waiting, for the dashboard (only chats of `project` when given).
json pending_approvals(App&, const std::string& user, const std::optional<std::string>& project);

// search.cpp
Reply search_chats(App&, Request&);

// sharing.cpp
Reply share_chat_check(App&, Request&);
Reply share_chat(App&, Request&);
Reply shared_links(App&, Request&);
Reply share_chat_update_check(App&, Request&);
Reply share_chat_update(App&, Request&);
Reply stop_sharing_chat(App&, Request&);
Reply shared_page(App&, Request&);
Reply import_shared_chat(App&, Request&);
Reply branch_conversation(App&, Request&);
Reply share_files(App&, Request&);

// ratings.cpp
Reply rating_state(App&, Request&);
Reply rating_shown(App&, Request&);
Reply rating_dismiss(App&, Request&);
Reply rating_send(App&, Request&);
Reply cloud_models(App&, Request&);

// files.cpp
Reply list_files(App&, Request&);
// Checks the conversation and the body size before parsing, and takes the last part named "file"
// if several are sent. The bytes go to disk before the record is stored, and a failed store
// removes them again, so a record never points at a file that was not written. The reply still
// says "processing": with step_ms at 200, ready_at lies 0.6 seconds ahead, and list_files switches
// the status once that time has passed.
Reply upload_file(App&, Request&);
// Cuts the path at its first slash, so "file_ab/notes.txt" looks up "file_ab", and valid_id must
// accept that id before it reaches the store or a disk path. The record is fetched under the
// caller's own user id. A bad id, a missing record and an unreadable file all give the same 404.
Reply media_upload(App&, Request&);
Reply all_files(App&, Request&);
Reply delete_file(App&, Request&);
Reply move_file(App&, Request&);
Reply save_file(App&, Request&);

// tasks.cpp
Reply dashboard(App&, Request&);
Reply list_tasks(App&, Request&);
Reply create_task(App&, Request&);
Reply task_events(App&, Request&);
Reply stop_task(App&, Request&);
Reply delete_task(App&, Request&);
Reply bulk_delete_tasks(App&, Request&);
Reply task_stream(App&, Request&);

// chat.cpp
Reply chat_stream(App&, Request&);
Reply interject(App&, Request&);

// glow.cpp
Reply glow_state(App&, Request&);
Reply glow_stop(App&, Request&);

// voice.cpp
Reply speech_stream(App&, Request&);
Reply speech_warm_up(App&, Request&);
Reply turn_warm_up(App&, Request&);
Reply voice_session(App&, Request&);
Reply voice_wake_state(App&, Request&);
Reply voice_speech_heard(App&, Request&);
Reply voice_here(App&, Request&);
Reply voice_engines(App&, Request&);
Reply stt_status(App&, Request&);
Reply voice_event(App&, Request&);
Reply voice_timing(App&, Request&);
Reply control_add_speech_fault(App&, Request&);
Reply control_clear_speech_faults(App&, Request&);
Reply control_add_transcript(App&, Request&);
Reply control_clear_transcripts(App&, Request&);
Reply control_add_listen_fault(App&, Request&);
Reply control_clear_listen_faults(App&, Request&);
Reply control_voice_diagnostics(App&, Request&);

// voice_listen.cpp
Reply speech_input(App&, Request&);

// first_run.cpp
Reply tour_context(App&, Request&);
Reply demo_run(App&, Request&);
Reply old_app_copies(App&, Request&);
Reply trash_old_app(App&, Request&);
Reply control_first_run(App&, Request&);

// skills.cpp
Reply plus_menu(App&, Request&);
Reply set_plus(App&, Request&);
Reply answer_skill_suggestion(App&, Request&);
Reply decide_skill(App&, Request&);
Reply control_add_skill(App&, Request&);
// The skills Korvi proposes to save, for the dashboard (only those of `project` when given).
json skill_candidates(App&, const std::string& user, const std::optional<std::string>& project);

// memory.cpp
Reply undo_memory(App&, Request&);
Reply control_add_memories(App&, Request&);

// announcements.cpp
Reply life_brief_pending(App&, Request&);
Reply life_brief_ask(App&, Request&);
Reply mail_pending(App&, Request&);
Reply mail_ask(App&, Request&);
Reply mail_answer(App&, Request&);
Reply control_add_mail(App&, Request&);
Reply control_add_brief(App&, Request&);

// sync.cpp
Reply sync_now(App&, Request&);
Reply sync_choice(App&, Request&);
Reply sync_retry(App&, Request&);
Reply control_set_sync(App&, Request&);

// profile_photo.cpp
Reply profile_photo_info(App&, Request&);
// A missing size counts as "small"; otherwise it must be "small", "large" or one to four digits,
// so "256" passes and "12345" gets a 422. The record is consulted before the disk, so a picture
// whose record says has_photo is false is not served.
Reply profile_photo(App&, Request&);
// Only "device" gets as far as storing a photo; "account" is answered with a 409. The size limit
// applies to the photo part alone, and exactly 5,242,880 bytes still passes. The picture is
// written before its record, because the record makes it visible and carries the type found in its
// bytes.
Reply put_profile_photo(App&, Request&);
// Clears the record first and removes the picture second, so a failed store leaves both in place.
// The result of the removal is ignored, since a leftover picture is no longer served. Deleting
// when there is no photo succeeds too.
Reply delete_profile_photo(App&, Request&);

// control.cpp
Reply control_reset(App&, Request&);
Reply control_seed(App&, Request&);
Reply control_queue_scenario(App&, Request&);
Reply control_list_scenarios(App&, Request&);
Reply control_clear_scenarios(App&, Request&);
Reply control_set_glow(App&, Request&);
Reply control_add_fault(App&, Request&);
Reply control_clear_faults(App&, Request&);
Reply control_requests(App&, Request&);
Reply control_clear_requests(App&, Request&);

}  // namespace korvi_api::handlers
