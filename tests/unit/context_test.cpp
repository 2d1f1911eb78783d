/*
 * Checks the path from a requested URL to a served asset, and the rules the main window runs
 * under. A URL is first reduced to a table key, then looked up with fallbacks, unpacked from
 * Brotli and, for pages, given a content policy extended with the script digests. The lookup tests
 * use a small table built here, while the policy test also runs over the embedded table so that
 * both stay in step. The remaining tests pin the window settings, version parsing, the granted
 * commands and the URLs that may be opened outside.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "assets.hpp"
#include "capability.hpp"
#include "config.hpp"

using namespace korvi::context;

namespace {

// Packs a text into the Brotli form in which table entries are stored.
std::vector<std::uint8_t> compress(const std::string& s) {
  // n goes in as the room available and comes back as the number of bytes written, so the buffer
  // is allocated at the upper bound first and cut down afterwards. The bound holds for quality 2
  // and above; 5 is used here.
  size_t n = BrotliEncoderMaxCompressedSize(s.size()) + 16;
  std::vector<std::uint8_t> out(n);
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(), reinterpret_cast<const uint8_t*>(s.data()),
                                    &n, out.data()));
  out.resize(n);
  return out;
}

// A small table shaped like the real one: a page, a script, a stylesheet, a second page.
struct Fixture {
  // Declared before the table that is filled from it, so it is also destroyed after it.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> blobs;
  AssetTable table;
  Fixture() {
    blobs = {{"/assets/index-abc.js", compress("console.log(1)")},
             {"/assets/index-abc.css", compress("body{}")},
             {"/glow.html", compress("<html>glow</html>")},
             {"/index.html", compress("<html>main</html>")},
             {"/broken.js", {1, 2, 3}}};
    // Entries go into the table in path order: the stylesheet comes before the script although it
    // is listed after it.
    std::sort(blobs.begin(), blobs.end());
    for (auto& [p, b] : blobs) table.entries.push_back({p, b});
    // The digests carry their single quotes already, as a policy needs them, so they can be
    // appended as they stand.
    table.script_digests = {"'sha256-AAA='", "'sha256-BBB='"};
    table.page_digests = {{"/index.html", {}}, {"/glow.html", {}}};
  }
};

// Has no slash at the end; the cases append the path themselves, and the bare origin is a case of
// its own.
const std::string kOrigin = "korvi-app://localhost";

}  // namespace

// The origin, query and fragment are cut off, percent escapes are decoded and a slash at the end
// is dropped. Dots are not resolved: "/../../etc/passwd" stays as it is and is merely a key that a
// table may lack. A URL of another origin gives the main page. The last case shows that matching
// the origin as a prefix is not enough: a slash must follow it, or "localhostevil" would pass.
TEST(AssetKey, MapsUrlsToTableKeys) {
  struct Case {
    std::string url, key;
  } cases[] = {
      {kOrigin, "/index.html"},
      {kOrigin + "/", "/index.html"},
      {kOrigin + "/chat", "/chat"},
      {kOrigin + "/assets/x.js?v=1", "/assets/x.js"},
      {kOrigin + "/assets/x.js#frag", "/assets/x.js"},
      {kOrigin + "/voice%20lines/a%2Eb", "/voice lines/a.b"},
      {kOrigin + "/glow/", "/glow"},
      {kOrigin + "/../../etc/passwd", "/../../etc/passwd"},
      {"https://evil.example/index.html", "/index.html"},
      {kOrigin + "evil/index.js", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_key_for_url(c.url, kOrigin), c.key) << c.url;
}

// The key is tried as it is, then with .html added, and at last the main page is served. So /glow
// finds /glow.html, while /some-screen, which is in no table, gets /index.html and can be handled
// by the page itself.
TEST(ServeAsset, LooksUpInOrderAndAddsThePolicyToPagesOnly) {
  Fixture f;
  const std::string policy = "default-src 'self'; style-src 'self' 'unsafe-inline'";
  struct Case {
    std::string url, served_key;
    bool has_csp;
  } cases[] = {
      {kOrigin + "/", "/index.html", true},
      {kOrigin + "/some-screen", "/index.html", true},
      {kOrigin + "/assets/index-abc.js?v=2", "/assets/index-abc.js", false},
      {kOrigin + "/assets/index-abc.css", "/assets/index-abc.css", false},
      {kOrigin + "/glow", "/glow.html", true},
      {kOrigin + "/../index.html", "/index.html", true},
      {kOrigin + "/broken.js", "/index.html", true},  // a damaged stream counts as missing
  };
  for (const auto& c : cases) {
    auto s = serve_asset(f.table, c.url, kOrigin, policy);
    ASSERT_TRUE(s) << c.url;
    EXPECT_EQ(s->key, c.served_key) << c.url;
    // Scripts and stylesheets carry no policy at all, rather than an empty one.
    EXPECT_EQ(s->csp.has_value(), c.has_csp) << c.url;
  }
  auto page = serve_asset(f.table, kOrigin, kOrigin, policy);
  EXPECT_EQ(std::string(page->body.begin(), page->body.end()), "<html>main</html>");
  EXPECT_EQ(page->content_type, "text/html");
  // The script rule is added while serving: 'self' first, then the digests in table order, after
  // the configured text.
  EXPECT_EQ(*page->csp, policy + "; script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
  EXPECT_EQ(serve_asset(f.table, kOrigin + "/assets/index-abc.js", kOrigin, policy)->content_type, "text/javascript");
}

// The main page is the last fallback, so a lookup comes back empty only when that is absent too.
TEST(ServeAsset, FailsOnlyWithoutAMainPage) {
  AssetTable empty;
  EXPECT_FALSE(serve_asset(empty, kOrigin + "/", kOrigin, "default-src 'self'"));
}

TEST(Policy, IsTheConfiguredStringWithScriptDigests) {
  const AssetTable& assets = embedded_assets();
  AppContext ctx = build_app_context(assets);
  const std::string policy = csp_to_string(ctx.csp);
  EXPECT_EQ(policy,
            "default-src 'self'; connect-src 'self' http://127.0.0.1:8000 http://localhost:8000 ws://127.0.0.1:8000 "
            "ws://localhost:8000 https://" +
                std::string(ctx.csp[1].second[5].substr(8)) + " https://" +
                std::string(ctx.csp[1].second[6].substr(8)) +
                "; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data: blob: "
                "http://127.0.0.1:8000 " +
                ctx.csp[4].second[4] + " " + ctx.csp[4].second[5] +
                "; media-src 'self' blob: http://127.0.0.1:8000; frame-src 'self' http://127.0.0.1:8000 " +
                ctx.csp[6].second[2] + " " + ctx.csp[6].second[3]);
  // Searching backwards from position 0 can only match at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(ctx.csp[6].second[2].rfind("https://*.", 0), 0u);
  // Browsers ignore a repeated directive, so a script-src in the configured text would make the
  // one added while serving, with its digests, have no effect.
  EXPECT_EQ(policy.find("script-src"), std::string::npos);

  // The real table: every script has a digest, digests are sorted, and the page gets them all.
  size_t scripts = 0;
  for (const auto& e : assets.entries) scripts += e.path.ends_with(".js");
  EXPECT_GT(scripts, 0u);
  EXPECT_EQ(assets.script_digests.size(), scripts);
  EXPECT_TRUE(std::is_sorted(assets.script_digests.begin(), assets.script_digests.end()));
  // A SHA-256 digest is 32 bytes, or 44 Base64 characters. With "sha256-" (7) and two quotes that
  // makes 53.
  for (const auto& d : assets.script_digests) EXPECT_EQ(d.size(), 53u) << d;
  auto page = serve_asset(assets, "korvi-app://localhost/", "korvi-app://localhost", policy);
  ASSERT_TRUE(page);
  std::string expected = policy + "; script-src 'self'";
  for (const auto& d : assets.script_digests) expected += " " + d;
  EXPECT_EQ(*page->csp, expected);
  EXPECT_EQ(page->csp->find("nonce"), std::string::npos);
}

TEST(Config, MainWindowAndIdentity) {
  AppContext ctx = build_app_context(embedded_assets());
  const WindowConfig* w = ctx.window("main");
  // The lookup returns a pointer, so it is checked before the fields are read.
  ASSERT_TRUE(w);
  EXPECT_EQ(w->title, "Korvi Control");
  EXPECT_EQ(std::tie(w->width, w->height, w->min_width, w->min_height), std::make_tuple(1360, 860, 900, 620));
  EXPECT_EQ(ctx.version, "0.3.1236");
  EXPECT_EQ(std::tie(ctx.semver.major, ctx.semver.minor, ctx.semver.patch), std::make_tuple(0u, 3u, 1236u));
  EXPECT_EQ(ctx.identifier, "com.korvi.controlplane");
  EXPECT_EQ(ctx.deep_link_schemes, std::vector<std::string>{"korvi"});
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  // The placeholders must still be unfilled in the configuration. Only the path and query are
  // pinned, not the host.
  EXPECT_NE(ctx.updater.endpoints[0].find("/v1/app/update/{{target}}/{{arch}}/{{current_version}}?edition=customer"),
            std::string::npos);
}

// Three numbers are required, without leading zeros, then an optional pre-release or build part
// that may not be empty. A leading "v" is refused. The parsed fields are not looked at here.
TEST(Config, SemverParsing) {
  SemVer v;
  for (const char* good : {"0.3.1236", "1.2.3-beta.1", "1.2.3+build", "10.0.0-rc+x"})
    EXPECT_TRUE(parse_semver(good, v)) << good;
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.x.3", "1.2.3-", "v1.2.3"})
    EXPECT_FALSE(parse_semver(bad, v)) << bad;
}

// A grant holds for one window and only for local callers, so plugin:app|exit passes for main and
// fails for glow-pill or with local false. A command that exists but was not granted gives
// not_allowed, while an unknown name such as plugin:window|fly gives not_found.
TEST(Capability, GrantsExactlyTheMainWindowsCommands) {
  Capability cap = build_capability();
  // The window's own set plus the app's exit, for the required-update screen's Quit.
  EXPECT_EQ(cap.allowed.size(), 117u);
  struct Case {
    std::string key, window;
    bool local;
    Gate expected;
  } cases[] = {
      {"plugin:window|set_theme", "main", true, Gate::allowed},
      {"plugin:event|listen", "main", true, Gate::allowed},
      {"plugin:opener|open_url", "main", true, Gate::allowed},
      {"plugin:autostart|enable", "main", true, Gate::allowed},
      {"plugin:notification|notify", "main", true, Gate::allowed},
      {"plugin:deep-link|get_current", "main", true, Gate::allowed},
      {"plugin:app|exit", "main", true, Gate::allowed},
      {"plugin:app|exit", "glow-pill", true, Gate::not_allowed},
      {"plugin:app|exit", "main", false, Gate::not_allowed},
      {"plugin:app|app_hide", "main", true, Gate::not_allowed},
      {"plugin:window|set_title", "main", true, Gate::not_allowed},
      {"plugin:window|close", "main", true, Gate::not_allowed},
      {"plugin:window|internal_toggle_maximize", "main", true, Gate::allowed},
      {"plugin:shell|open", "main", true, Gate::not_allowed},
      {"plugin:updater|check", "main", true, Gate::not_allowed},
      {"plugin:window|set_theme", "glow-pill", true, Gate::not_allowed},
      {"plugin:event|listen", "glow-0", true, Gate::not_allowed},
      {"plugin:window|set_theme", "main", false, Gate::not_allowed},
      {"plugin:window|fly", "main", true, Gate::not_found},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_command(cap, c.key, c.window, c.local), c.expected) << c.key << " " << c.window;
  EXPECT_EQ(gate_error(Gate::not_allowed, "plugin:window|close"), "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(gate_error(Gate::not_found, "plugin:window|fly"), "Command plugin:window|fly not found");
}

TEST(Capability, OpenerScope) {
  Capability cap = build_capability();
  for (const char* ok : {"https://example.com/a", "http://x", "mailto:someone@example.com", "tel:+123"})
    EXPECT_TRUE(opener_url_allowed(cap, ok)) << ok;
  for (const char* no : {"file:///etc/passwd", "korvi://import?token=a", "javascript:alert(1)", "ftp://x", "HTTPS://X"})
    EXPECT_FALSE(opener_url_allowed(cap, no)) << no;
}
