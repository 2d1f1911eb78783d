#include "handlers/index.hpp"

namespace korvi_api::handlers {

namespace {

// Function-local statics: handler files register while static objects are still being built, in
// no set order, so the index must exist before the first of them asks for it.
std::map<std::string, HandlerFn>& index() {
  static std::map<std::string, HandlerFn> handlers;
  return handlers;
}

std::set<std::string>& clashes() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

bool register_handler(const char* name, HandlerFn fn) {
  if (!index().emplace(name, fn).second) clashes().insert(name);
  return true;
}

const std::map<std::string, HandlerFn>& handler_index() { return index(); }

const std::set<std::string>& handler_clashes() { return clashes(); }

}  // namespace korvi_api::handlers
