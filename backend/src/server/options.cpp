/*
 * Builds the server's options from the environment, read afresh on each call. Numbers that are
 * missing or malformed fall back to a default, while missing strings become empty.
 */
#include <cstdlib>
#include <string>

#include "server.hpp"

namespace korvi_api {

namespace {

// The whole value must be a number: "8080" gives 8080, but "80x" stops at the x and gives the
// fallback.
unsigned env_unsigned(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  unsigned long n = std::strtoul(v, &end, 10);
  return (end && *end == '\0') ? static_cast<unsigned>(n) : fallback;
}

std::string env_string(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

Options options_from_env() {
  Options o;
  o.data_dir = env_string("BRENN_APP_DATA_DIR");
  o.shell_token = env_string("KORVI_SHELL_TOKEN");
  o.app_version = env_string("KORVI_APP_VERSION");
  o.port = env_unsigned("KORVI_API_PORT", 8000);
  o.test_control = env_string("KORVI_API_TEST_CONTROL") == "1";
  o.upload_limit = env_unsigned("KORVI_API_UPLOAD_LIMIT", static_cast<unsigned>(o.upload_limit));
  o.step_ms = env_unsigned("KORVI_API_STEP_MS", o.step_ms);
  o.downloads_dir = env_string("KORVI_API_DOWNLOADS_DIR");
  // Depends on test_control being set above; without it the variable is ignored.
  if (o.test_control) o.ai_base_url = env_string("KORVI_API_AI_BASE_URL");
  return o;
}

}  // namespace korvi_api
