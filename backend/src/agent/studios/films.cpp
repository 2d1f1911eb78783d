// The films studio as the stand-in plays it: a film moves stage by stage, each approval or making
// step leaves it working for a few reads, and what was made (shots, stills, options, videos, music,
// cuts) is tiny real media served through the films file route. Every reply is the studio's
// envelope {status, data}; a failure carries {detail, kind} in data.
//
// PUT /__control/films {email, enabled, reason, max_seconds, polls (reads a step stays working),
// fail_next {status, detail, kind} (the next step refuses once)} sets how the studio behaves.
#include <algorithm>
#include <cctype>

#include "agent/agent_work.hpp"
#include "handlers/common.hpp"
#include "handlers/index.hpp"
#include "agent/studios/studio_media.hpp"

namespace korvi_api::handlers {

namespace {

// A film is one stored JSON record, and requests drive it, with no worker behind them. A step
// checks the stage, marks what is to be made and calls begin, which leaves the work as "pending"
// with a count of reads. Each read through the studio goes to advance, which counts down and at
// zero lets complete write the result and, for some work, move the stage. The stages run plan,
// look, characters, locations, storyboard, render, shots, sound, edit, done. While a film is
// working, every step but stop is refused.
constexpr const char* kControlKey = "films_control";

// The studio's own status travels inside the body, so a refusal is still sent through ok_json.
Reply envelope(int status, json data) { return ok_json({{"status", status}, {"data", std::move(data)}}); }
// The kind is the code for the reason, such as "busy", "not_ready" or "film_off"; the detail may
// be empty when the kind says enough.
Reply refuse(int status, const std::string& detail, const std::string& kind) {
  return envelope(status, {{"detail", detail}, {"kind", kind}});
}

// Kept per user. A value that isn't an object counts as empty, so the callers' defaults apply.
json control_of(App& app, const std::string& user) {
  auto c = app.store->setting(user, kControlKey);
  return c && c->is_object() ? *c : json::object();
}

// A picture or sound of the film, kept in its area; the studio's file path for it.
std::string film_media(App& app, const std::string& user, const std::string& film, const std::string& name,
                       const std::string& kind, const std::string& content_type, const std::string& data) {
  // The path is "/v1/files/", the id, a slash and the kind. complete cuts the id back out by
  // counting the 10 characters of that prefix, so the two must change together.
  auto a = add_artifact(app, user, "films/" + film, film, "", name, content_type, data);
  return a ? "/v1/files/" + text_of(*a, "id") + "/" + kind : "";
}

// A 9:16 film gets 18 by 32 pixels and any other shape 32 by 18, so the picture matches the film's
// proportions.
std::string picture(App& app, const std::string& user, const json& film, const std::string& name, unsigned rgb) {
  bool vertical = text_of(film, "aspect_ratio") == "9:16";
  return film_media(app, user, text_of(film, "id"), name + ".png", "image", "image/png",
                    tiny_png(vertical ? 18 : 32, vertical ? 32 : 18, rgb));
}

std::string sound(App& app, const std::string& user, const json& film, const std::string& name, double seconds) {
  return film_media(app, user, text_of(film, "id"), name + ".wav", "audio", "audio/wav", tiny_wav(seconds, 220));
}

// The id is made from the number, so numbers must be unique within a film. Version 0 means that
// nothing has been rendered; the first render makes it 1.
json shot(int number, int seconds, const std::string& action, json dialogue) {
  return {{"id", "shot" + std::to_string(number)},
          {"number", number},
          {"seconds", seconds},
          {"framing", number == 1 ? "Wide" : "Medium"},
          {"camera", "Slow push in"},
          {"action", action},
          {"dialogue", std::move(dialogue)},
          {"characters", json::array({"Keeper"})},
          {"location", "The lighthouse"},
          {"sound", "Wind and rain on glass"},
          {"transition", "cut"},
          {"still", nullptr},
          {"video", nullptr},
          {"text", ""},
          {"version", 0},
          {"versions", json::array()},
          {"status", "planned"},
          {"offers", json::array()}};
}

// Characters and locations share this form. The status goes from "empty" to "making", then
// "choose" when options are there, and "locked" once one is picked.
json element(const std::string& id, const std::string& name, const std::string& card) {
  return {{"id", id},    {"name", name},         {"status", "empty"},           {"card", card},
          {"options", json::array()}, {"picked", nullptr}, {"references", json::array()}, {"offers", json::array()}};
}

// An empty list counts as locked, as all_of is true when there is nothing to test.
bool all_locked(const json& list) {
  return std::all_of(list.begin(), list.end(), [](const json& e) { return text_of(e, "status") == "locked"; });
}

// Points into the film's own array, so adding or removing shots makes the pointer invalid.
json* find_shot(json& film, int number) {
  for (auto& s : film["shots"])
    if (s.value("number", 0) == number) return &s;
  return nullptr;
}

// Looks through both lists whichever route asked, so an id must not occur in both; "char1" and
// "loc1" keep them apart. The pointer is valid as long as the lists don't change.
json* find_element(json& film, const std::string& id) {
  for (const char* list : {"characters", "locations"})
    for (auto& e : film[list])
      if (text_of(e, "id") == id) return &e;
  return nullptr;
}

// Just marks the film: the caller still has to save it. Callers first set the status of the items
// to be made, because complete finds its work by that status. A problem left by an earlier stop is
// cleared here.
void begin(json& film, App& app, const std::string& user, const std::string& what, const std::string& text) {
  json c = control_of(app, user);
  film["working"] = true;
  film["text"] = text;
  film["problem"] = nullptr;
  film["pending"] = {{"what", what}, {"polls", c.value("polls", 2)}};
}

// What a finished step leaves in the film.
void complete(App& app, const std::string& user, json& film, const std::string& what) {
  if (what == "plan") {
    // No AI service writes here: the plan keeps the idea as typed and says the rest is a sample.
    std::string idea = cut_text(text_of(film, "brief"), 300);
    std::string heading = text_of(film, "title");
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII.
    for (auto& ch : heading) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    film["logline"] = idea;
    film["script"] = "A sample script: this computer has no AI service to write one from your idea.\n\nINT. " + heading +
                     " - DAY\n" + idea;
    // The stage stays "plan" here, so the script and shots wait for the user's approval before
    // looks are searched for.
    film["shots"] = json::array({shot(1, 4, "Opening: " + cut_text(idea, 80), json::array()),
                                 shot(2, 6, "The middle of the story", json::array()),
                                 shot(3, 5, "The closing picture", json::array())});
  } else if (what == "look") {
    // The stage changes when the looks are ready, not when the plan is approved, so the look stage
    // opens with something to choose from.
    film["stage"] = "look";
    film["looks"] = json::array({{{"key", "storm"}, {"name", "Storm blue"}, {"text", "Cold blues, heavy grain"}},
                                 {{"key", "amber"}, {"name", "Lamp amber"}, {"text", "Warm lamp light, deep shadows"}},
                                 {{"key", "silver"}, {"name", "Silver"}, {"text", "Black and white, high contrast"}}});
  } else if (what.rfind("options:", 0) == 0) {
    // The work is named "options:" plus the element's id, and 8 is the length of that prefix:
    // "options:char1" gives "char1". If no element has that id, nothing is made.
    if (json* e = find_element(film, what.substr(8))) {
      json options = json::array();
      for (int k = 1; k <= 3; ++k) {
        // The color shifts with k so that the options can be told apart: 0x506070, 0x707070 and
        // 0x908070.
        std::string path = picture(app, user, film, text_of(*e, "id") + "-option" + std::to_string(k), 0x305070u + 0x201000u * k);
        // The file id lies between the 10-character prefix and the next slash: in
        // "/v1/files/ab12/image" that slash is at 14, so 4 characters, "ab12", are taken.
        options.push_back({{"file_id", path.substr(10, path.find('/', 10) - 10)}, {"image_url", path}});
      }
      (*e)["options"] = options;
      (*e)["status"] = "choose";
      (*e)["offers"] = json::array({"options"});
    }
  } else if (what == "stills") {
    for (auto& s : film["shots"]) {
      // Just the shots marked by the storyboard step are drawn. The stage stays as it is until the
      // storyboard is approved.
      if (text_of(s, "status") != "still_making") continue;
      s["still"] = {{"image_url", picture(app, user, film, "frame" + std::to_string(s.value("number", 0)), 0x406080u)}};
      s["status"] = "still_ready";
      s["offers"] = json::array({"redraw"});
    }
  } else if (what == "render") {
    for (auto& s : film["shots"]) {
      // This test lets one kind of work serve both cases: the first render marks every shot, a
      // redo just one, and the others keep their video and status.
      if (text_of(s, "status") != "rendering") continue;
      // A first render makes version 1 and a redo version 2. The number is part of the file name
      // and joins the list of versions, so the takes can be told apart.
      int v = s.value("version", 0) + 1;
      s["video"] = {{"video_url", sound(app, user, film, "shot" + std::to_string(s.value("number", 0)) + "-v" + std::to_string(v),
                                        s.value("seconds", 4))}};
      s["version"] = v;
      s["versions"].push_back(v);
      // A line counts as heard just when the shot has dialogue to speak.
      bool spoken = !s["dialogue"].empty();
      s["check"] = {{"notes", json::array()}, {"matches_card", true}, {"clean", true}, {"text_free", true},
                    {"line_ok", true}, {"line_heard", spoken}, {"passed", true}, {"auto_redone", false}};
      s["status"] = "needs_review";
      s["offers"] = json::array({"redo", "edit"});
    }
    // The first render moves the film on to reviewing its shots. A redo made at a later stage
    // leaves the stage alone.
    if (text_of(film, "stage") == "render") film["stage"] = "shots";
  } else if (what == "music") {
    // A reference into the film, so the changes below land in the record itself. The sound step
    // has already put an object here with the status "making".
    json& music = film["sound"]["music"];
    music["status"] = "ready";
    music["audio_url"] = sound(app, user, film, "music", film.value("seconds", 30));
    music["offers"] = json::array({"regenerate"});
    film["sound"]["mix_lufs"] = -14;
    // Music made again during edit or after the film is done doesn't move the stage.
    if (text_of(film, "stage") == "sound") film["stage"] = "edit";
  } else if (what == "cut") {
    // The assemble or revise step added this cut just before the work began, and a working film
    // refuses another, so the last cut is the one being made.
    json& cut = film["cuts"].back();
    std::string path = film_media(app, user, text_of(film, "id"), "cut-v" + std::to_string(cut.value("version", 1)) + ".wav",
                                  "video", "audio/wav", tiny_wav(film.value("seconds", 30), 330));
    cut["status"] = "ready";
    cut["video_url"] = path;
    cut["file_id"] = path.substr(10, path.find('/', 10) - 10);
    // The vertical version, when asked for, points to the same file as the cut.
    if (cut.value("want_vertical", false)) cut["vertical"] = {{"file_id", cut["file_id"]}};
    film["stage"] = "done";
    // The poster is made with the first cut that finishes; later cuts keep it.
    if (!film.contains("poster") || film["poster"].is_null())
      film["poster"] = {{"image_url", picture(app, user, film, "poster", 0x203040u)}};
  }
}

// A read moves pending work on: a stop under way ends, else one more read passes.
void advance(App& app, const std::string& user, json& film) {
  if (!film.contains("pending") || film["pending"].is_null()) return;
  // A stop ends at the next read whatever the count says, and complete isn't called, so nothing is
  // made and the stage stays.
  if (text_of(film, "status") == "stopping") {
    film["pending"] = nullptr;
    film["working"] = false;
    film["status"] = "";
    film["text"] = "";
    film["problem"] = "Stopped. Nothing more is being made.";
    return;
  }
  // With the default of 2, the first read leaves 1 and the film keeps working; the second reaches
  // 0 and finishes the work. A count of 1 or less finishes at the first read.
  int polls = film["pending"].value("polls", 0) - 1;
  film["pending"]["polls"] = polls;
  if (polls > 0) return;
  // The name of the work has to be taken out before pending is cleared, since it is stored inside
  // it.
  std::string what = text_of(film["pending"], "what");
  film["pending"] = nullptr;
  film["working"] = false;
  film["text"] = "";
  complete(app, user, film, what);
}

// Works on a copy, so the internal fields are hidden from the reply but stay in the stored film;
// the plan still needs the brief.
json shown(const json& film) {
  json out = film;
  out.erase("pending");
  out.erase("brief");
  return out;
}

// Only the studio's own reads move pending work on; a step acts on the film as it stands.
std::optional<json> load(App& app, const std::string& user, const std::string& id, bool reading) {
  auto film = app.store->get("film", user, id);
  if (!film || !reading) return film;
  advance(app, user, *film);
  // The count of reads lives in the record, so it has to be stored after a read too, or the work
  // would never come to an end.
  app.store->put("film", user, id, "", *film);
  return film;
}

// Steps and new films pass through here, while reads store the film directly, so updated_at tells
// when the user last changed something and not when the film was last looked at.
Reply save_and_show(App& app, const std::string& user, json& film) {
  film["updated_at"] = now_iso();
  if (!app.store->put("film", user, text_of(film, "id"), "", film)) return refuse(500, "That change could not be saved.", "");
  return envelope(200, shown(film));
}

Reply start_film(App& app, const std::string& user, const json& body) {
  json c = control_of(app, user);
  std::string brief = text_of(body, "brief");
  // A brief of nothing but spaces, tabs and line breaks counts as empty.
  if (brief.find_first_not_of(" \t\n") == std::string::npos) return refuse(422, "Say what the film is about.", "");
  int seconds = body.value("seconds", 30);
  // Both ends are allowed: 5 seconds up to max_seconds, which is 600 unless the control says
  // otherwise.
  if (seconds < 5 || seconds > c.value("max_seconds", 600)) return refuse(422, "That length isn't offered.", "");
  // Any shape other than "9:16", or none at all, becomes "16:9".
  std::string shape = text_of(body, "aspect_ratio") == "9:16" ? "9:16" : "16:9";
  json film = {{"id", new_id("film")},       {"title", title_from(brief)}, {"stage", "plan"},  {"status", ""},
               {"seconds", seconds},         {"resolution", "1080p"},      {"aspect_ratio", shape},
               {"brief", brief},             {"logline", ""},              {"script", ""},     {"shots", json::array()},
               {"looks", json::array()},     {"look", nullptr},            {"characters", json::array()},
               {"locations", json::array()}, {"cuts", json::array()},      {"poster", nullptr},
               {"sound", {{"music", nullptr}, {"voices", json::array()}, {"mix_lufs", nullptr}}}};
  // The new film is saved already working, so its script and shots are empty until enough reads
  // have passed.
  begin(film, app, user, "plan", "Writing the script and the shot list…");
  return save_and_show(app, user, film);
}

void edit_shot(json& s, const json& body) {
  // Just these fields are taken from the body, so an edit can't change a shot's id, number, status
  // or versions.
  for (const char* f : {"seconds", "framing", "action", "dialogue", "characters", "location", "sound", "transition"})
    if (body.contains(f)) s[f] = body[f];
  // The body's value was copied without a check, so a length that isn't a number or is below 1
  // becomes 1 here.
  if (!s["seconds"].is_number() || s["seconds"].get<double>() < 1) s["seconds"] = 1;
}

// One studio step on a film; nullopt when the step isn't one the studio knows.
std::optional<Reply> step(App& app, const std::string& user, json& film, const std::string& method,
                          const std::vector<std::string>& parts, const json& body) {
  // Copied at the start, so the checks below test the stage the request found even after a branch
  // has changed the film.
  const std::string stage = text_of(film, "stage");
  // A piece that is missing becomes an empty string. For "f1/shots/2/accept", the film id is
  // parts[0], a is "shots", b is "2" and c is "accept".
  const std::string a = parts.size() > 1 ? parts[1] : "", b = parts.size() > 2 ? parts[2] : "",
                    c = parts.size() > 3 ? parts[3] : "";
  auto not_ready = [](const std::string& detail) { return refuse(409, detail, "not_ready"); };
  // Must come before the busy check, which would otherwise refuse to stop the very film that is
  // working. A film that isn't working is just saved again.
  if (a == "stop" && method == "POST") {
    if (film.value("working", false)) film["status"] = "stopping";
    return save_and_show(app, user, film);
  }
  if (film.value("working", false)) return refuse(409, "", "busy");
  if (a.empty() && method == "PATCH") {
    std::string title = text_of(body, "title");
    if (title.empty()) return refuse(422, "Give the film a title.", "");
    film["title"] = title;
  } else if (a == "shots" && b.empty() && method == "POST") {
    int next = 1;
    // One more than the highest number, not the number of shots: with shots 1 and 3 left, the next
    // is 4, so it can't clash with an existing one.
    for (const auto& s : film["shots"]) next = std::max(next, s.value("number", 0) + 1);
    film["shots"].push_back(shot(next, body.value("seconds", 5), text_of(body, "action"), json::array()));
  } else if (a == "shots" && !b.empty()) {
    // Text that isn't a number becomes 0, and since shots are numbered from 1 it ends as an
    // unknown shot.
    json* s = find_shot(film, std::atoi(b.c_str()));
    if (!s) return refuse(404, "That shot doesn't exist.", "");
    if (c.empty() && method == "PATCH") {
      edit_shot(*s, body);
    } else if (c.empty() && method == "DELETE") {
      auto& list = film["shots"];
      // Found by address, as s points into this list. Erasing moves the later shots down one
      // place, and the loop then goes on to the next index, so the shot that moved into the gap
      // isn't removed as well.
      for (size_t i = 0; i < list.size(); ++i)
        if (&list[i] == s) list.erase(i);
    } else if (c == "accept" && method == "POST") {
      (*s)["status"] = "accepted";
      // Accepting the last open shot moves the film on to sound, but just from the shots stage, so
      // accepting a redone shot later doesn't send a finished film back.
      if (std::all_of(film["shots"].begin(), film["shots"].end(), [](const json& x) { return text_of(x, "status") == "accepted"; }) &&
          stage == "shots")
        film["stage"] = "sound";
    } else if ((c == "redo" || c == "edit") && method == "POST") {
      (*s)["status"] = "rendering";
      (*s)["text"] = text_of(body, "note");
      // Uses the same work as the full render; just this shot is marked, so a redo from the shots
      // stage leaves the others alone.
      begin(film, app, user, "render", "Making shot " + b + " again…");
    } else {
      return std::nullopt;
    }
  } else if (a == "approve" && method == "POST") {
    std::string which = text_of(body, "stage");
    // The page says which stage it is approving. If the film has moved on since, as when an
    // approval is sent twice, the second one is refused instead of approving the next stage
    // unseen.
    if (which != stage) return not_ready("");
    if (which == "plan") {
      begin(film, app, user, "look", "Finding looks for the film…");
    } else if (which == "characters") {
      if (!all_locked(film["characters"])) return not_ready("Every character must be locked first.");
      film["stage"] = "locations";
      // The locations are created when the characters are approved, so their lists fill one stage
      // at a time.
      film["locations"] = json::array({element("loc1", "The lighthouse", "A white tower on black rocks")});
    } else if (which == "locations") {
      if (!all_locked(film["locations"])) return not_ready("Every location must be locked first.");
      film["stage"] = "storyboard";
    } else if (which == "storyboard") {
      // Approval just opens the stage; the shots are rendered when the separate render step is
      // sent.
      film["stage"] = "render";
    } else {
      return not_ready("");
    }
  } else if (a == "look" && method == "POST") {
    if (stage != "look") return not_ready("");
    // Starts as the user's own look and is replaced when the key matches an offered one: "amber"
    // gives "Lamp amber". An empty or unknown key keeps the user's text.
    json look = {{"key", text_of(body, "key")}, {"name", "Your own look"}, {"text", text_of(body, "text")}};
    for (const auto& l : film["looks"])
      if (!look["key"].get<std::string>().empty() && text_of(l, "key") == look["key"]) look = l;
    film["look"] = look;
    film["stage"] = "characters";
    film["characters"] = json::array({element("char1", "Keeper", "Grey beard, oilskin coat")});
  } else if ((a == "characters" || a == "locations") && c == "options" && method == "POST") {
    json* e = find_element(film, b);
    if (!e) return refuse(404, "That isn't in this film.", "");
    (*e)["status"] = "making";
    begin(film, app, user, "options:" + b, "Making options for " + text_of(*e, "name") + "…");
  } else if (a == "elements" && !b.empty()) {
    json* e = find_element(film, b);
    if (!e) return refuse(404, "That isn't in this film.", "");
    if (c.empty() && method == "PATCH") {
      (*e)["card"] = text_of(body, "card");
    } else if (c == "pick" && method == "POST") {
      std::string file = text_of(body, "file_id");
      // The whole option is copied, because the reference below needs both its file id and its
      // image path.
      for (const auto& o : (*e)["options"])
        if (text_of(o, "file_id") == file) (*e)["picked"] = o;
      if ((*e)["picked"].is_null()) return refuse(404, "That option isn't there any more.", "");
      (*e)["status"] = "locked";
      // Both kinds of element come through this route, so the film's stage decides the role:
      // "environment" during locations, otherwise "portrait".
      bool place = text_of(film, "stage") == "locations";
      (*e)["references"] = json::array({{{"role", place ? "environment" : "portrait"},
                                         {"file_id", (*e)["picked"]["file_id"]},
                                         {"image_url", (*e)["picked"]["image_url"]}}});
    } else {
      return std::nullopt;
    }
  } else if (a == "storyboard" && method == "POST") {
    if (stage != "storyboard") return not_ready("");
    // Marked before the work begins, because complete draws just the shots with this status.
    for (auto& s : film["shots"]) s["status"] = "still_making";
    begin(film, app, user, "stills", "Drawing the storyboard…");
  } else if (a == "render" && method == "POST") {
    if (stage != "render") return not_ready("");
    for (auto& s : film["shots"]) s["status"] = "rendering";
    begin(film, app, user, "render", "Rendering the shots…");
  } else if (a == "sound" && method == "POST") {
    // Music can be made again after the first time, so edit and done are allowed as well.
    if (stage != "sound" && stage != "edit" && stage != "done") return not_ready("");
    film["sound"]["music"] = {{"status", "making"}, {"mood", text_of(body, "mood")}, {"audio_url", nullptr}};
    begin(film, app, user, "music", "Making the music…");
  } else if ((a == "assemble" || a == "revise") && method == "POST") {
    if (stage != "edit" && stage != "done") return not_ready("");
    // Assemble and revise do the same thing: they add a new cut and leave the earlier ones in
    // place. With two cuts already there, the new one is version 3.
    int version = static_cast<int>(film["cuts"].size()) + 1;
    film["cuts"].push_back({{"version", version}, {"status", "making"}, {"video_url", nullptr}, {"file_id", nullptr},
                            {"vertical", nullptr}, {"share", nullptr}, {"want_vertical", body.value("vertical", false)}});
    begin(film, app, user, "cut", "Putting the film together…");
  } else if (a == "share") {
    // Sharing applies to the newest cut. DELETE takes the link away, and the link is built from
    // the film's id, so it is the same for every cut.
    if (film["cuts"].empty()) return not_ready("");
    film["cuts"].back()["share"] = method == "DELETE" ? json(nullptr) : json{{"url", "https://films.korvi.test/s/" + text_of(film, "id")}};
  } else {
    return std::nullopt;
  }
  // Branches that refuse have already returned, so what they changed in the loaded film is never
  // saved.
  return save_and_show(app, user, film);
}

// Empty pieces are dropped, so "/f1//shots/" gives "f1" and "shots", and an empty path gives no
// parts.
std::vector<std::string> split(const std::string& sub) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= sub.size()) {
    size_t slash = sub.find('/', at);
    if (slash == std::string::npos) slash = sub.size();
    if (slash > at) parts.push_back(sub.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

}  // namespace

KORVI_HANDLER(cloud_films)(App& app, Request& req) {
  const std::string& user = uid(req);
  // Fields are copied into the film as sent, and a copy recurses once per level of nesting.
  if (nested_too_deeply(req.body)) return invalid_reply({{json::array({"body"}), "The body is nested too deeply"}});
  // With exceptions turned off, bad JSON gives a discarded value that isn't an object, so it is
  // treated like an empty body.
  json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
  if (!body.is_object()) body = json::object();
  std::vector<std::string> parts = split(req.param("sub"));
  json c = control_of(app, user);
  bool enabled = c.value("enabled", true);

  // Tested before any film is looked up, so "status" is never taken for a film id. It answers even
  // when the studio is off.
  if (parts.size() == 1 && parts[0] == "status" && req.method == "GET")
    return envelope(200, {{"enabled", enabled}, {"reason", enabled ? json(nullptr) : c.value("reason", json(nullptr))},
                          {"max_seconds", c.value("max_seconds", 600)}});
  if (parts.empty() && req.method == "GET") {
    json films = json::array();
    // The list counts as a read for every film in it, so work moves on when just the overview is
    // being polled.
    for (auto& f : app.store->list("film", user, std::string(), true)) {
      advance(app, user, f);
      app.store->put("film", user, text_of(f, "id"), "", f);
      films.push_back(shown(f));
    }
    return envelope(200, {{"films", films}});
  }
  // Reads are let through, so a planned failure waits for the next step. It is removed from the
  // control and stored before the reply, which makes it happen once.
  if (req.method != "GET" && c.contains("fail_next") && c["fail_next"].is_object()) {
    json fail = c["fail_next"];
    c.erase("fail_next");
    app.store->put_setting(user, kControlKey, c);
    return envelope(fail.value("status", 409), {{"detail", fail.value("detail", json(nullptr))}, {"kind", fail.value("kind", "")}});
  }
  if (parts.empty() && req.method == "POST") {
    // Being off stops new films just here; existing ones can still be opened and changed.
    if (!enabled) return refuse(403, "", "film_off");
    return start_film(app, user, body);
  }
  if (parts.empty() || !valid_id(parts[0])) return refuse(404, "That film doesn't exist.", "");
  // Just GET moves pending work on, so sending a step while the film is working doesn't bring it
  // closer to the end.
  auto film = load(app, user, parts[0], req.method == "GET");
  if (!film) return refuse(404, "That film doesn't exist.", "");
  if (parts.size() == 1 && req.method == "GET") return envelope(200, shown(*film));
  if (parts.size() == 1 && req.method == "DELETE") {
    // A working film can't be deleted: it has to finish, or be stopped and then read once, since
    // the read is what ends the work.
    if (film->value("working", false)) return refuse(409, "", "busy");
    remove_task_files(app, user, parts[0]);
    app.store->remove("film", user, parts[0]);
    return envelope(200, {{"deleted", true}});
  }
  // An empty result means that no branch knew the step, unlike a refusal, which is a reply of its
  // own.
  if (auto r = step(app, user, *film, req.method, parts, body)) return *r;
  return refuse(404, "The studio doesn't know that step.", "");
}

KORVI_HANDLER(control_films)(App& app, Request& req) {
  KORVI_BODY(body, req);
  User user;
  if (auto bad = control_user(app, body, user)) return *bad;
  json c = control_of(app, user.id);
  // Sent fields are merged into the stored control and the others stay as they were. Sending null
  // for fail_next cancels a planned failure, since just an object triggers one.
  for (const char* f : {"enabled", "reason", "max_seconds", "polls", "fail_next"})
    if (body.contains(f)) c[f] = body[f];
  if (!app.store->put_setting(user.id, kControlKey, c)) return store_failed();
  return ok_json(c);
}

}  // namespace korvi_api::handlers
