#include <cstdlib>

#include "app_impl.hpp"
#include "gobject_ptr.hpp"
#include "log.hpp"
#include "web_window.hpp"

namespace korvi::fw {

// The message handler lives in a script world of its own, and the script that relays between the
// page and that world is injected into the top frame of our own origin only. Frames inside the
// page (sandbox previews, backend pages) therefore have no way to reach native commands: they
// see neither the handler nor the relay, and cannot dispatch events on the top window of
// another origin.

namespace {

constexpr char kBridgeWorld[] = "korvi-bridge";

// Runs in the bridge world. The page pings (a cancelable event the relay cancels) to learn that
// it runs in the shell, and asks with the request as JSON text ({id, cmd, args}). The relay hands
// that text on untouched and dispatches the shell's reply text ({id, reply}) as it comes: the shell
// parses each request once, and the page parses each reply once.
constexpr char kBridgeScript[] = R"JS((() => {
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvi;
  if (!h || window.top !== window) return;
  const answer = (text) => window.dispatchEvent(new CustomEvent('korvi-reply', { detail: text }));
  const failed = (text, err) => {
    let id;
    try { id = JSON.parse(text).id; } catch (_) { return; }
    answer(JSON.stringify({ id, reply: { ok: false, error: String(err && err.message || err) } }));
  };
  window.addEventListener('korvi-ping', (e) => e.preventDefault());
  window.addEventListener('korvi-invoke', (e) => {
    const text = e.detail;
    if (typeof text !== 'string') return;
    try {
      h.postMessage(text).then((reply) => { if (typeof reply === 'string') answer(reply); }, (err) => failed(text, err));
    } catch (err) {
      failed(text, err);
    }
  });
})();)JS";

}  // namespace

void install_bridge(WebKitUserContentManager* ucm, const std::string& origin) {
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "korvi", kBridgeWorld);
  const std::string allow = origin + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

void install_page_script(WebKitUserContentManager* ucm, const std::string& origin, const std::string& source) {
  const std::string allow = origin + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

// The main window hears the microphone for Talk; no other window of ours has a use for it, and
// no page asks for a camera. KORVI_DENY_MICROPHONE refuses it as a user's system would (it also
// lets tests walk the refused path).
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer main_window) {
  const bool is_main = GPOINTER_TO_INT(main_window) != 0;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio_only = webkit_user_media_permission_is_for_audio_device(media) &&
                            !webkit_user_media_permission_is_for_video_device(media) &&
                            !webkit_user_media_permission_is_for_display_device(media);
    const bool refused = std::getenv("KORVI_DENY_MICROPHONE") != nullptr;
    if (is_main && audio_only && !refused) {
      webkit_permission_request_allow(request);
    } else {
      log_line(std::string("refused a media capture request") + (refused ? " (KORVI_DENY_MICROPHONE is set)" : ""));
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  // Device names let the page tell headphones from speakers and offer the microphone choice.
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    if (is_main)
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
    return TRUE;
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

void App::impl::handle_message(GtkWebWindow& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<Invocation::Responder>();
  responder->reply = webkit_script_message_reply_ref(reply);
  responder->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));

  json msg;
  bool too_deep = false;
  if (jsc_value_is_string(value)) {
    responder->as_text = true;
    msg = parse_call_text(gchar_ptr(jsc_value_to_string(value)).get() ?: "null", too_deep);
    if (msg.is_object() && msg.contains("id")) responder->id = msg["id"];
  } else {
    msg = parse_call_text(gchar_ptr(jsc_value_to_json(value, 0)).get() ?: "null", too_deep);
  }
  if (too_deep) {
    responder->answer(false, "command call nested too deeply", responder);
    return;
  }
  auto call = read_call(msg);
  if (!call) {
    responder->answer(false, "malformed command call", responder);
    return;
  }
  const std::string uri = w.page_uri();
  const bool local = uri.rfind(self->origin() + "/", 0) == 0;
  const CallDecision decided = decide_call(commands, gate, *call, w.label(), local);
  auto inv = std::make_shared<Invocation>(call->cmd, std::move(call->args), w.label(), local, responder);
  if (!decided.row) {
    inv->reject(decided.refusal);
    return;
  }
  decided.row->run(*self, inv);
}

}  // namespace korvi::fw
