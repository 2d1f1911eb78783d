/*
 * Cuts the webview's right-click menu down in place just before it is shown. A signal handler
 * turns the hit test and the view's settings into a context, the filter walks the menu and its
 * submenus asking a per-action rule what may stay, and the filter's result decides whether the
 * menu appears at all.
 */
#include "webkit_context_menu.hpp"

#include <vector>

namespace korvi::fw {

// An action not listed here is refused, so a new menu item stays hidden until it gets a case.
// Submenu parents are judged by the same rule as plain items.
bool keep_menu_action(WebKitContextMenuAction action, const MenuContext& where) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return where.editable || where.selection;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return where.editable;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return where.devtools;
    case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM:
      return true;
    default:
      // Navigation, links, images, media and downloads: the page offers what it wants itself.
      return false;
  }
}

bool filter_context_menu(WebKitContextMenu* menu, const MenuContext& where) {
  // Refused items are collected first and removed after the walk, because removing one during it
  // would break the list being followed.
  std::vector<WebKitContextMenuItem*> drop;
  bool last_was_separator = true;  // a separator at the top has nothing to separate
  // Holds the last kept separator until a kept item follows it. With selected text, Back,
  // separator, Copy, separator, Reload becomes just Copy: the first separator has nothing kept
  // above it, and the second is still held here at the end.
  WebKitContextMenuItem* trailing = nullptr;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (last_was_separator)
        drop.push_back(item);
      else
        trailing = item;
      last_was_separator = true;
      continue;
    }
    // A refused parent goes without its submenu being examined; an accepted one has its submenu
    // filtered in place by the recursive call.
    if (WebKitContextMenu* sub = webkit_context_menu_item_get_submenu(item)) {
      // A submenu (spelling, input methods) stays only while it still holds something.
      if (keep_menu_action(webkit_context_menu_item_get_stock_action(item), where) && filter_context_menu(sub, where)) {
        last_was_separator = false;
        trailing = nullptr;
      } else {
        drop.push_back(item);
      }
      continue;
    }
    if (keep_menu_action(webkit_context_menu_item_get_stock_action(item), where)) {
      last_was_separator = false;
      trailing = nullptr;
    } else {
      drop.push_back(item);
    }
  }
  if (trailing) drop.push_back(trailing);
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

// The context is rebuilt on each opening, so a change to the developer tools setting applies to
// the next menu.
void restrict_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer) -> gboolean {
                     MenuContext where;
                     where.editable = webkit_hit_test_result_context_is_editable(hit);
                     where.selection = webkit_hit_test_result_context_is_selection(hit);
                     where.devtools = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(v));
                     // TRUE stops the menu from being shown.
                     return !filter_context_menu(menu, where);
                   }),
                   nullptr);
}

}  // namespace korvi::fw
