// The page scheme's asset lookup: any URL a page (or a link in it) can ask for, with odd paths,
// percent-escapes, queries and fragments, must be answered from the table or by the main page,
// never by anything else.
#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assets.hpp"
#include "check.hpp"

using namespace korvi::context;

namespace {

constexpr const char* kOrigin = "korvi-app://localhost";

struct Table {
  std::vector<std::string> paths;
  std::vector<std::vector<std::uint8_t>> blobs;
  AssetTable table;

  Table() {
    const std::pair<const char*, const char*> files[] = {
        {"/assets/app.js", "console.log(1)"}, {"/broken.js", nullptr},  // a damaged stream
        {"/docs/index.html", "<p>docs</p>"},  {"/index.html", "<p>main</p>"},
        {"/settings.html", "<p>settings</p>"}, {"/space name.txt", "x"},
    };
    for (const auto& [path, text] : files) {
      paths.emplace_back(path);
      std::vector<std::uint8_t> out;
      if (text) {
        std::string in(text);
        size_t n = BrotliEncoderMaxCompressedSize(in.size());
        out.resize(n);
        BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                              reinterpret_cast<const std::uint8_t*>(in.data()), &n, out.data());
        out.resize(n);
      } else {
        out = {0xff, 0x00, 0x13};
      }
      blobs.push_back(std::move(out));
    }
    for (size_t i = 0; i < paths.size(); ++i) table.entries.push_back({paths[i], blobs[i]});
    table.script_digests = {"'sha256-abc'"};
    table.page_digests["/index.html"] = {"'sha256-page'"};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const Table t;
  std::string url(reinterpret_cast<const char*>(data), size);
  // Half the inputs are paths under the application's own origin, so the fuzzer spends its time
  // past the origin check.
  if (!url.empty() && (url[0] & 1)) url = kOrigin + url.substr(1);

  const std::string key = asset_key_for_url(url, kOrigin);
  FUZZ_CHECK(!key.empty() && key.front() == '/');

  auto served = serve_asset(t.table, url, kOrigin, "default-src 'self'");
  // The main page is always there, so every URL gets an answer, and only from the table.
  FUZZ_CHECK(served.has_value());
  FUZZ_CHECK(t.table.find(served->key) != nullptr);
  FUZZ_CHECK(served->key != "/broken.js");
  FUZZ_CHECK(served->csp.has_value() == (served->content_type == "text/html"));
  // Anything but the application's origin gets the main page.
  if (url.rfind(std::string(kOrigin) + "/", 0) != 0 && url != kOrigin) FUZZ_CHECK(served->key == "/index.html");
  return 0;
}
