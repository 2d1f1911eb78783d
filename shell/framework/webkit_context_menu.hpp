#pragma once
// The webview's own right-click menu, cut down to what belongs in an app window: the page makes
// its own menus, so the browser's navigation items (Back, Forward, Stop, Reload — which would drop
// the user into a fresh page) never show. Text fields keep their editing items, and selected
// text can still be copied. Main thread only.
#include <webkit2/webkit2.h>

namespace korvi::fw {

struct MenuContext {
  bool editable = false;   // the click is in a text field or editable content
  bool selection = false;  // the click is on selected text
  bool devtools = false;   // the developer tools are on, so Inspect Element stays
};

bool keep_menu_action(WebKitContextMenuAction action, const MenuContext& where);

// Removes every item `keep_menu_action` refuses (and separators left at an edge or doubled);
// returns whether anything is left to show.
bool filter_context_menu(WebKitContextMenu* menu, const MenuContext& where);

// Applies the filter to every menu `view` is about to show; an emptied menu is not shown at all.
void restrict_context_menu(WebKitWebView* view);

}  // namespace korvi::fw
