// The stand-in's JSON body handling: any request body is refused with a 422 or read as an object
// whose fields the typed checks accept or refuse, and whatever is read goes back out as JSON the
// page can parse. Query strings and cut texts take the same bytes.
#include <cstdint>
#include <string>

#include "check.hpp"
#include "http.hpp"

using namespace korvi_api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  Request req;
  req.method = "POST";
  req.body.assign(reinterpret_cast<const char*>(data), size);

  (void)parse_query(req.body);
  const std::string cut = cut_text(req.body, size % 17);
  FUZZ_CHECK(req.body.compare(0, cut.size(), cut) == 0);
  FUZZ_CHECK(char_start(req.body, cut.size()) == cut.size() || cut.size() == req.body.size());

  BodyResult body = parse_object_body(req);
  if (body.error) {
    FUZZ_CHECK(body.error->status == 422 || body.error->status == 400 || body.error->status == 413);
    FUZZ_CHECK(json::parse(body.error->body, nullptr, false).is_object());
    return 0;
  }
  FUZZ_CHECK(body.value.is_object());
  FieldCheck check(body.value);
  (void)check.str("name");
  (void)check.str("email", true);
  (void)check.boolean("enabled");
  (void)check.number("level");
  (void)check.list("items", false, true);
  (void)check.object("meta");
  (void)check.str_or_null("provider");
  if (!check.ok()) {
    const Reply r = check.reply();
    FUZZ_CHECK(r.status == 422);
    FUZZ_CHECK(json::parse(r.body, nullptr, false).is_object());
  }
  const json back = json::parse(dump_json(body.value), nullptr, false);
  FUZZ_CHECK(back == body.value);
  return 0;
}
