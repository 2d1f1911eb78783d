#pragma once
// The handler index. A handler file registers each handler by name as the program loads, and a row
// of the route table names the handler it runs, so adding an operation touches only its row and its
// handler. The program links every handler file (korvi_api_core is an object library), so no
// registration is dropped by the linker.
//
//   KORVI_HANDLER(list_tasks)(App& app, Request& req) { ... }
//
// declares, defines and registers `list_tasks`; the function itself stays private to its file.
#include <map>
#include <set>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

using HandlerFn = Reply (*)(App&, Request&);

// Adds `fn` under `name`; a second handler under a name already taken is kept out and remembered.
// Returns true so that it can initialise a file-level constant.
bool register_handler(const char* name, HandlerFn fn);

// Every registered handler by name.
const std::map<std::string, HandlerFn>& handler_index();

// Names that more than one handler file registered.
const std::set<std::string>& handler_clashes();

}  // namespace korvi_api::handlers

#define KORVI_HANDLER(fn)                                                                                 \
  static ::korvi_api::Reply fn(::korvi_api::App&, ::korvi_api::Request&);                                 \
  [[maybe_unused]] static const bool fn##_registered = ::korvi_api::handlers::register_handler(#fn, &fn); \
  static ::korvi_api::Reply fn
