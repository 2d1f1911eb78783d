// Picture and video jobs as the stand-in plays them. An estimate card (put in the chat by a scripted
// reply) starts a job; pictures arrive at once as a result card with small real PNG files; a cloud
// video goes queued -> making -> saving -> done, one stage per stage read, and can be stopped only
// while queued; a local video's result follows its start. Results are files of the chat, so the
// page loads them through the uploads media route and saves or opens them like any upload.
#include <glib/gstdio.h>

#include <algorithm>

#include "desktop_files.hpp"

#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "agent/studios/studio_media.hpp"

namespace korvi_api::handlers {

namespace {

// A file of the chat made by a job: its record, with the bytes named by its id on disk.
std::optional<json> add_made_file(App& app, const std::string& user, const std::string& conv, const std::string& name,
                                  const std::string& content_type, const std::string& data) {
  // The id, not the name, is the file name on disk, so two jobs that both make a picture-1.png
  // don't overwrite each other. The shown name lives in the record.
  std::string id = new_id("file");
  std::string path = app.files_dir + "/" + id;
  // The bytes go down before the record, so a failed write leaves no record pointing at a missing
  // file.
  if (!write_whole(path, data, 0600)) return std::nullopt;
  json record = {{"id", id},
                 {"conversation_id", conv},
                 {"kind", "upload"},
                 {"name", name},
                 {"content_type", content_type},
                 {"size_bytes", data.size()},
                 {"extraction_status", "ready"},
                 {"progress", ""},
                 {"error", nullptr},
                 {"path", id + "/" + name},
                 {"storage_key", id + "/" + name},
                 {"created_at", now_iso()}};
  // Without a record nothing would lead to the file, so the bytes just written are taken off the
  // disk again.
  if (!app.store->put("file", user, id, conv, record)) {
    g_unlink(path.c_str());
    return std::nullopt;
  }
  return record;
}

// The message and the card at `index` when it has the given type.
struct CardAt {
  // A copy of the whole message. card() hands out a reference into this copy, so a change to the
  // card is kept only once save_message has written the message back.
  json message;
  size_t index = 0;
  json& card() { return message["cards"][index]; }
};

// Looks the message up under the asking user's id and gives nullopt for a missing message, a
// negative or too large index, or a card of another type; the handlers answer these alike with a
// 404. The index is a JSON number and its fraction is dropped, so 1.7 reads as card 1.
std::optional<CardAt> card_at(App& app, const std::string& user, const std::string& message_id, double index,
                              const std::string& type) {
  auto msg = app.store->get("message", user, message_id);
  if (!msg || index < 0 || !(*msg)["cards"].is_array()) return std::nullopt;
  size_t at = static_cast<size_t>(index);
  if (at >= (*msg)["cards"].size() || text_of((*msg)["cards"][at], "type") != type) return std::nullopt;
  return CardAt{*msg, at};
}

bool save_message(App& app, const std::string& user, CardAt& c) {
  return app.store->put("message", user, text_of(c.message, "id"), text_of(c.message, "conversation_id"), c.message);
}

// Makes `count` pictures and puts them in the chat as a result card; false when nothing was kept.
bool deliver_images(App& app, const std::string& user, const std::string& conv, const std::string& title, int count,
                    const std::string& lead) {
  json images = json::array();
  for (int k = 0; k < count; ++k) {
    std::string name = "picture-" + std::to_string(k + 1) + ".png";
    // The colour steps by 0x281800 per picture so that a batch can be told apart: 0x3060A0, then
    // 0x5878A0, 0x8090A0 and 0xA8A8A0. Up to four pictures, no colour byte overflows into the
    // next.
    auto f = add_made_file(app, user, conv, name, "image/png", tiny_png(32, 32, 0x3060A0u + 0x281800u * k));
    if (!f) return false;
    images.push_back({{"file_id", (*f)["id"]}, {"name", name}, {"storage_key", (*f)["storage_key"]}});
  }
  // Read at delivery, so the result card carries the chat's privacy as it is now; a chat that is
  // gone counts as not private.
  auto chat = app.store->get("conversation", user, conv);
  json cards = json::array({{{"type", "image_started"}, {"title", title}, {"status", "done"}},
                            {{"type", "image_result"}, {"title", title}, {"images", images}, {"private", chat && chat->value("is_private", false)}}});
  return add_assistant_message(app, user, conv, lead, cards).has_value();
}

// `estimate` is the video_estimate card: start_video passes the card itself for a local job,
// video_stage the copy kept in the job record. Fields it lacks fall back to 5 seconds, 720p and
// 16:9.
bool deliver_video(App& app, const std::string& user, const std::string& conv, const json& estimate, bool cloud) {
  std::string title = text_of(estimate, "title").empty() ? "Video" : text_of(estimate, "title");
  double seconds = estimate.value("seconds", 5.0);
  std::string data = tiny_wav(seconds, 262);
  auto f = add_made_file(app, user, conv, "video.wav", "audio/wav", data);
  if (!f) return false;
  auto chat = app.store->get("conversation", user, conv);
  json card = {{"type", "video_result"},
               {"source", cloud ? "cloud" : "local"},
               {"title", title},
               {"file_id", (*f)["id"]},
               {"name", "video.wav"},
               {"storage_key", (*f)["storage_key"]},
               {"seconds", seconds},
               {"resolution", estimate.value("resolution", "720p")},
               {"aspect_ratio", estimate.value("aspect_ratio", "16:9")},
               {"size_bytes", data.size()},
               {"private", chat && chat->value("is_private", false)}};
  return add_assistant_message(app, user, conv, "Your video is ready.", json::array({card})).has_value();
}

// Indexed by the stage number kept in the job record, so the order here is the order of the job
// and 3 is the last valid index.
const char* kStages[] = {"queued", "making", "saving", "done"};

}  // namespace

KORVI_HANDLER(start_images)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto message_id = check.str("message_id", true);
  auto index = check.number("card_index", true);
  if (!check.ok()) return check.reply();
  auto c = card_at(app, uid(req), *message_id, *index, "image_estimate");
  if (!c) return error_reply(404, "That picture job doesn't exist");
  if (text_of(c->card(), "status") != "waiting") return error_reply(409, "That picture job has already started.");
  // The card is saved as started before a picture is made, so a later request for the same card
  // stops at the 409 above.
  c->card()["status"] = "started";
  if (!save_message(app, uid(req), *c)) return store_failed();
  std::string title = text_of(c->card(), "title").empty() ? "Picture" : text_of(c->card(), "title");
  // A count outside 1 to 4 is pulled to the nearer end: 0 makes one picture and 9 makes four.
  int count = std::clamp(c->card().value("count", 1), 1, 4);
  if (!deliver_images(app, uid(req), text_of(c->message, "conversation_id"), title, count, "Here they are."))
    return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(image_follow_up)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto message_id = check.str("message_id", true);
  auto index = check.number("card_index", true);
  auto action = check.str("action", true);
  auto confirm = check.boolean("confirm");
  if (!check.ok()) return check.reply();
  if (*action != "variations" && *action != "upscale_2k" && *action != "upscale_4k")
    return invalid_reply({{json::array({"body", "action"}), "Input should be variations, upscale_2k or upscale_4k"}});
  auto c = card_at(app, uid(req), *message_id, *index, "image_result");
  if (!c) return error_reply(404, "That picture doesn't exist");
  // Without confirm nothing is made and the answer is `asks`; the same request with confirm set
  // does the work. The card itself is not changed, so one result can be followed up again.
  if (!confirm.value_or(false)) return ok_json({{"ok", true}, {"asks", true}});
  std::string title = text_of(c->card(), "title") + (*action == "variations" ? " (variations)" : " (upscaled)");
  if (!deliver_images(app, uid(req), text_of(c->message, "conversation_id"), title, *action == "variations" ? 2 : 1,
                      "Done."))
    return store_failed();
  return ok_json({{"ok", true}});
}

KORVI_HANDLER(start_video)(App& app, Request& req) {
  KORVI_BODY(body, req);
  FieldCheck check(body);
  auto message_id = check.str("message_id", true);
  auto index = check.number("index", true);
  auto likeness = check.boolean("likeness_ok");
  if (!check.ok()) return check.reply();
  auto c = card_at(app, uid(req), *message_id, *index, "video_estimate");
  if (!c) return error_reply(404, "That video job doesn't exist");
  if (text_of(c->card(), "status") != "waiting") return error_reply(409, "That video job has already started.");
  // Checked before the card is changed, so a refused job stays waiting and can be started again
  // with likeness_ok set.
  if (c->card().value("needs_likeness", false) && !likeness.value_or(false))
    return error_reply(422, "Confirm you have the right to use this person's likeness first.");
  bool cloud = text_of(c->card(), "source") == "cloud";
  std::string job = new_id("vid");
  c->card()["status"] = "started";
  // Set before the card is copied into the job record, so the message and the kept estimate both
  // carry the job's id.
  c->card()["task_id"] = job;
  if (!save_message(app, uid(req), *c)) return store_failed();
  const std::string conv = text_of(c->message, "conversation_id");
  // A local job is finished within this request and gets no video_job record, so video_stage and
  // cancel_video don't know its id.
  if (!cloud) {
    if (!deliver_video(app, uid(req), conv, c->card(), false)) return store_failed();
    return ok_json({{"task_id", job}});
  }
  json record = {{"id", job}, {"stage", 0}, {"conversation_id", conv}, {"estimate", c->card()}};
  if (!app.store->put("video_job", uid(req), job, conv, record)) return store_failed();
  return ok_json({{"task_id", job}});
}

KORVI_HANDLER(video_stage)(App& app, Request& req) {
  auto job = app.store->get("video_job", uid(req), req.param("video"));
  if (!job) return error_reply(404, "That video job doesn't exist");
  if (job->value("cancelled", false)) return ok_json({{"stage", "cancelled"}});
  // `at` is the stage this read reports, while the record moves on to the next. The reads of a new
  // job give queued, making, saving and done; the record goes to 1, 2, 3 and then stays at 3.
  int at = job->value("stage", 0);
  if (at < 3) {
    (*job)["stage"] = at + 1;
    // The video enters the chat on the read that says saving, so it is there by the time the page
    // sees done. At stage 3 this block is passed over, so later reads don't deliver it again.
    if (at + 1 == 3 && !deliver_video(app, uid(req), text_of(job, "conversation_id"), (*job)["estimate"], true))
      return store_failed();
    if (!app.store->put("video_job", uid(req), text_of(job, "id"), text_of(job, "conversation_id"), *job))
      return store_failed();
  }
  return ok_json({{"stage", kStages[at]}});
}

// The stored stage runs one ahead of the last one reported: 0 means not read yet and 1 means
// queued was reported, so both can still be stopped. From 2 on, making has been reported and the
// answer is stopped false, not an error.
KORVI_HANDLER(cancel_video)(App& app, Request& req) {
  auto job = app.store->get("video_job", uid(req), req.param("video"));
  if (!job) return error_reply(404, "That video job doesn't exist");
  // Only a job still waiting for the maker can be called off.
  if (job->value("stage", 0) > 1 || job->value("cancelled", false))
    return ok_json({{"stopped", false}, {"note", nullptr}});
  (*job)["cancelled"] = true;
  if (!app.store->put("video_job", uid(req), text_of(job, "id"), text_of(job, "conversation_id"), *job))
    return store_failed();
  return ok_json({{"stopped", true}, {"note", nullptr}});
}

}  // namespace korvi_api::handlers
