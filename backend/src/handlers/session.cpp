/*
 * Answers the health check with a fixed body, reading no state.
 */
#include "handlers/handlers.hpp"

namespace korvi_api::handlers {

Reply health(App&, Request&) { return ok_json({{"status", "ok"}}); }

}  // namespace korvi_api::handlers
