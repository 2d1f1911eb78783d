// The cloud account as this computer sees it: browser sign-in, password rules, signed-in places,
// two-step sign-in with real one-time codes, and the feedback the user sends.
#include <gtest/gtest.h>
#include <zbar.h>

#include <regex>

#include "account/security/cloud_account.hpp"
#include "harness.hpp"

using namespace korvi_test;

namespace {

// The cloud side is set up through the control path, and the tests then act through the app's own
// endpoints and check what it reports. Because it builds on OneAccount, the client, server and
// email are within reach of each helper.
struct Account : OneAccount {
  // The body is taken by value because the account's email is added to it before sending.
  Response cloud(json body) const {
    body["email"] = email;
    return request(server.port(), {"PUT", "/__control/cloud-account", {}, body.dump()});
  }
  // Stands in for the authenticator app. It returns an empty string when the reply holds no code.
  std::string app_code() const {
    return request(server.port(), {"GET", "/__control/two-step-code?email=user%40korvi.test", {}, ""})
        .json_body()
        .value("code", "");
  }
  Response post(const std::string& path, const json& body = json::object()) const { return c.send("POST", path, body); }
  // Opens the sign-in page the way the browser would (no session of the app).
  Response open_page(const std::string& url) const {
    // Cuts off the scheme and host so that the request goes to the test server. The address must
    // contain "/cloud/", otherwise substr throws.
    return request(server.port(), {"GET", url.substr(url.find("/cloud/")), {}, ""});
  }
};

// Joins gtest's base class with the account, so each TEST_F gets a new account and can use its
// members directly.
struct AccountTest : ::testing::Test, Account {};

// Draws the enrolment SVG (a square viewBox and unit-square path parts) into a grey image and lets
// zbar read it, the way a phone's camera would.
std::string scan_enrolment_picture(const std::string& svg) {
  using namespace zbar;
  // Without a square viewBox starting at 0 0 there is nothing to scan, and the empty result fails
  // the caller's comparison.
  std::smatch box;
  if (!std::regex_search(svg, box, std::regex(R"re(viewBox="0 0 (\d+) (\d+)")re"))) return "";
  // Each module becomes 4 by 4 pixels, so a viewBox of 45 would give an image 180 pixels wide.
  // Only the first number is used as the side.
  const int side = std::stoi(box[1].str()), scale = 4, px = side * scale;
  // All pixels start white, so only the dark modules need drawing and the margin stays light.
  std::vector<unsigned char> grey(static_cast<size_t>(px) * px, 255);
  std::regex square(R"re(M(\d+) (\d+)h1v1h-1z)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), square); it != std::sregex_iterator(); ++it) {
    int mx = std::stoi((*it)[1].str()), my = std::stoi((*it)[2].str());
    // The path part "M3 5h1v1h-1z" is the module in column 3, row 5, and blackens x 12 to 15 and y
    // 20 to 23.
    for (int y = my * scale; y < (my + 1) * scale; ++y)
      for (int x = mx * scale; x < (mx + 1) * scale; ++x) grey[static_cast<size_t>(y) * px + x] = 0;
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // The order matters: all symbol types are switched off first, then QR codes alone are switched
  // on.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  // Y800 is plain grey with one byte per pixel, which is the layout of the vector.
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, px, px);
  // With no cleanup handler zbar does not free the pixels. The vector keeps them and has to
  // outlive the image.
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  std::string read;
  // The symbol's text belongs to the image, so it is copied into a string before the image is
  // destroyed.
  if (zbar_scan_image(scanner, image) > 0) read = zbar_symbol_get_data(zbar_image_first_symbol(image));
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return read;
}

}  // namespace

TEST(Totp, MatchesTheReferenceCodes) {
  // The published SHA-1 vectors, secret "12345678901234567890", last six digits.
  const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  struct {
    int64_t t;
    const char* code;
  } cases[] = {{59, "287082"}, {1111111109, "081804"}, {1234567890, "005924"}, {2000000000, "279037"}};
  for (auto& c : cases) {
    EXPECT_EQ(korvi_api::handlers::totp_code(secret, c.t), c.code) << c.t;
    // Codes change every 30 seconds. Time 59 is in step 1 and 89 is in step 2, so the code is one
    // step old here.
    EXPECT_TRUE(korvi_api::handlers::totp_matches(secret, c.code, c.t + 30)) << "one step late still counts";
    // 59 + 90 = 149 falls in step 4, three steps after the code's own. Two steps late is not
    // covered here.
    EXPECT_FALSE(korvi_api::handlers::totp_matches(secret, c.code, c.t + 90)) << "three steps late does not";
  }
}

TEST_F(AccountTest, BrowserSignInFinishesOrReportsTheProblem) {
  EXPECT_EQ(c.get("/v1/account").json_body()["signed_in"], false);
  // Set before the sign-in starts. The page itself still opens with 200, and the problem shows up
  // only in the app's account state.
  cloud({{"signin_problem", "That Google account isn't allowed here."}});
  std::string url = post("/v1/account/signin").json_body()["auth_url"];
  EXPECT_EQ(open_page(url).status, 200);
  json a = c.get("/v1/account").json_body();
  EXPECT_EQ(a["signed_in"], false);
  EXPECT_EQ(a["signin_problem"], "That Google account isn't allowed here.");

  // The problem is not cleared by hand, yet this second attempt succeeds, so it counted for one
  // attempt only.
  url = post("/v1/account/signin", {{"provider", "google"}}).json_body()["auth_url"];
  EXPECT_EQ(open_page(url).status, 200);
  EXPECT_EQ(open_page(url).status, 400) << "a sign-in link works once";
  a = c.get("/v1/account").json_body();
  // Read after the link was refused the second time, which must not undo the sign-in it had
  // already completed.
  EXPECT_EQ(a["signed_in"], true);
  EXPECT_EQ(a["email"], email);
  EXPECT_EQ(a["signin_problem"], "");
  EXPECT_EQ(open_page(a["manage_url"]).status, 200) << "Manage account opens a page that exists";
  EXPECT_EQ(c.get("/v1/signin-methods").json_body()["google"], true);

  // Signing out of the cloud account keeps this computer's own session.
  Response out = post("/v1/account/signout");
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(out.json_body()["signed_in"], false);
  // The same client still gets an answer, so its session token was not dropped along with the
  // cloud account.
  EXPECT_EQ(c.get("/v1/account").status, 200);
}

TEST_F(AccountTest, PasswordsShorterThanTenCharactersAreRefusedHere) {
  cloud({{"signed_in", true}, {"google", true}});
  // Length is counted in characters, not bytes. "ünïcödé-ok" has 10 and passes, while "ünïcödé9"
  // has 8 and is refused although it takes 12 bytes in UTF-8.
  struct {
    std::string password;
    int status;
  } cases[] = {{"nine-char", 400}, {"ten-chars!", 200}, {"ünïcödé-ok", 200}, {"ünïcödé9", 400}};
  // Two of these are accepted, and the later one replaces the earlier, so "ünïcödé-ok" is the
  // current password for the checks below.
  for (auto& k : cases) {
    Response r = post("/v1/signin-methods/password", {{"new_password", k.password}});
    EXPECT_EQ(r.status, k.status) << k.password << ": " << r.body;
  }
  EXPECT_EQ(c.get("/v1/signin-methods").json_body()["has_password"], true);

  // Each of these two has a single fault: first a wrong current password with a good new one, then
  // the right one with a new password of 9 characters.
  EXPECT_EQ(post("/v1/security/password", {{"current_password", "wrong-password"}, {"new_password", "another-one-1"}}).status, 400);
  EXPECT_EQ(post("/v1/security/password", {{"current_password", "ünïcödé-ok"}, {"new_password", "short-one"}}).status, 400);
  Response changed = post("/v1/security/password", {{"current_password", "ünïcödé-ok"}, {"new_password", "another-one-1"}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  // The account starts with three places, so changing the password signs out the two others and
  // leaves this computer as the only one listed.
  EXPECT_EQ(changed.json_body()["signed_out_elsewhere"], 2);
  json places = c.get("/v1/security/places").json_body()["places"];
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0]["current"], true);
}

TEST_F(AccountTest, PlacesAreSignedOutOneOrAllOthers) {
  cloud({{"signed_in", true}});
  json places = c.get("/v1/security/places").json_body()["places"];
  ASSERT_EQ(places.size(), 3u);
  std::string current, other;
  // The conditional picks which string is assigned. With two places besides this one, "other" ends
  // up as the last of them, and the first stays for revoke-others.
  for (auto& p : places) (p["current"] == true ? current : other) = p["id"];
  EXPECT_EQ(post("/v1/security/revoke", {{"id", current}}).status, 409) << "this computer is not a place to revoke";
  EXPECT_EQ(post("/v1/security/revoke", {{"id", other}}).status, 200);
  EXPECT_EQ(post("/v1/security/revoke", {{"id", other}}).status, 404);
  json all = post("/v1/security/revoke-others").json_body();
  // Of three places one is current and one was just revoked, which leaves 1 to sign out and then
  // 0.
  EXPECT_EQ(all["signed_out"], 1);
  EXPECT_EQ(all["web_reached"], true);
  EXPECT_EQ(post("/v1/security/revoke-others").json_body()["signed_out"], 0);
}

TEST_F(AccountTest, TwoStepTurnsOnWithAnAppCodeAndOffWithABackupCode) {
  cloud({{"signed_in", true}, {"password", "a-good-password"}});
  json start = post("/v1/security/two-step/setup/start").json_body();
  // 32 base32 characters of 5 bits each make a secret of 160 bits.
  EXPECT_EQ(start["secret"].get<std::string>().size(), 32u);
  EXPECT_EQ(scan_enrolment_picture(start["qr_svg"]),
            "otpauth://totp/Korvi:user%40korvi.test?secret=" + start["secret"].get<std::string>() + "&issuer=Korvi")
      << "an authenticator scanning the picture gets the secret";
  // "000000" might by chance be the real code, so the test asks that it is accepted exactly when
  // the app shows that code.
  EXPECT_EQ(post("/v1/security/two-step/setup/confirm", {{"code", "000000"}}).status == 200,
            app_code() == "000000");

  std::string code = app_code();
  // A code such as 123456 is sent as "12 34 56", because people type the spaces they see.
  std::string spaced = code.substr(0, 2) + " " + code.substr(2, 2) + " " + code.substr(4);
  Response on = post("/v1/security/two-step/setup/confirm", {{"code", spaced}});
  ASSERT_EQ(on.status, 200) << on.body;
  json backup = on.json_body()["backup_codes"];
  ASSERT_EQ(backup.size(), 10u);
  json status = c.get("/v1/security/two-step/status").json_body();
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["backup_left"], 10);

  // A refusal for the wrong password must not use up the backup code, since the next line needs
  // the same one.
  EXPECT_EQ(post("/v1/security/two-step/disable", {{"current_password", "wrong-password"}, {"code", backup[0]}}).status, 400);
  json renewed = post("/v1/security/two-step/backup-codes", {{"code", backup[0]}}).json_body()["backup_codes"];
  ASSERT_EQ(renewed.size(), 10u);
  // The password is right and backup[1] was never used, so only the renewal can explain this
  // refusal.
  EXPECT_EQ(post("/v1/security/two-step/disable", {{"current_password", "a-good-password"}, {"code", backup[1]}}).status, 400)
      << "old backup codes stop working once new ones are made";
  EXPECT_EQ(post("/v1/security/two-step/disable", {{"current_password", "a-good-password"}, {"code", renewed[3]}}).status, 200);
  EXPECT_EQ(c.get("/v1/security/two-step/status").json_body()["enabled"], false);
}

TEST_F(AccountTest, EmailChoicesSaveOneCategoryAtATime) {
  // The address is unverified on purpose: choices can still be saved, and the reply says that it
  // is not verified.
  cloud({{"signed_in", true}, {"verified", false}});
  // Only one category is sent, and the one not named must stay off.
  json prefs = c.send("PUT", "/v1/email-preferences", {{"tips", true}}).json_body();
  EXPECT_EQ(prefs["categories"]["tips"], true);
  EXPECT_EQ(prefs["categories"]["product_updates"], false);
  EXPECT_EQ(prefs["verified"], false);
  EXPECT_EQ(c.send("PUT", "/v1/email-preferences", {{"tips", "yes"}}).status, 422);
  EXPECT_EQ(c.send("PUT", "/v1/email-preferences", {{"spam", true}}).status, 422);
}

TEST_F(AccountTest, FeedbackIsCheckedKeptAndListed) {
  // 2000 characters is the last accepted length and 2001 gives 413. A message of nothing but white
  // space counts as empty.
  struct {
    json body;
    int status;
  } cases[] = {
      {{{"type", "feature"}, {"message", "   \n "}}, 422},
      {{{"type", "feature"}, {"message", std::string(2000, 'a')}}, 200},
      {{{"type", "feature"}, {"message", std::string(2001, 'a')}}, 413},
      {{{"type", "praise"}, {"message", "hello"}}, 422},
      {{{"type", "bug"}, {"message", " It froze "}, {"expected", ""}, {"severity", "blocks"}}, 200},
  };
  for (auto& k : cases) EXPECT_EQ(post("/v1/feedback", k.body).status, k.status) << k.body.dump().substr(0, 80);
  json items = c.get("/v1/feedback").json_body()["items"];
  // Two of the five were accepted. The newest comes first, and its message has lost the spaces
  // around it.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["message"], "It froze");
  EXPECT_EQ(items[0]["status"], "received");

  // The codes decode to a comma-separated list of three. The last one is a script tag and not a
  // plain code, so it is left out of the report.
  json d = c.get("/v1/bug-report/context?screen=chat&codes=network%2Chttp_503%2C%3Cscript%3E").json_body()["diagnostics"];
  EXPECT_EQ(d["screen"], "chat");
  EXPECT_EQ(d["error_codes"], json::array({"network", "http_503"}));
  // These values depend on the machine and the moment, so only their type is checked.
  for (const char* k : {"app", "version", "system", "talk_mode", "time"}) EXPECT_TRUE(d[k].is_string()) << k;
}

TEST_F(AccountTest, StartingASelfTestMarksItsCardAndPutsTheSummaryInTheChat) {
  json card = {{"type", "selftest_estimate"}, {"estimate", "about 3 minutes"}, {"cap_usd", 0.25}};
  control("/__control/seed", {{"conversations", json::array({{{"title", "Checks"},
                                                              {"messages", json::array({{{"role", "assistant"},
                                                                                         {"content", "Shall I?"},
                                                                                         {"cards", json::array({card})}}})}}})}});
  std::string conv;
  // The seeded chat is found by its title; if the seeding failed, conv stays empty and the
  // assertion below stops the test.
  for (auto& chat : c.get("/v1/conversations").json_body())
    if (chat.value("title", "") == "Checks") conv = chat["id"];
  ASSERT_FALSE(conv.empty());
  json messages = c.get("/v1/conversations/" + conv + "/messages").json_body();
  ASSERT_EQ(messages.size(), 1u);
  std::string msg = messages[0]["id"];

  // The message has a single card, so index 3 does not exist. This must add nothing to the chat,
  // as the count of 2 below confirms.
  EXPECT_EQ(post("/v1/diagnostics/run", {{"level", "full"}, {"conversation_id", conv}, {"message_id", msg}, {"card_index", 3}}).status, 404);
  EXPECT_EQ(post("/v1/diagnostics/run", {{"level", "full"}, {"conversation_id", conv}, {"message_id", msg}, {"card_index", 0}}).status, 200);
  messages = c.get("/v1/conversations/" + conv + "/messages").json_body();
  ASSERT_EQ(messages.size(), 2u);
  // The run leaves two traces: the estimate card is marked as started in its old message, and a
  // new message holds the selftest card.
  EXPECT_EQ(messages[0]["cards"][0]["status"], "started");
  EXPECT_EQ(messages[1]["cards"][0]["type"], "selftest");
  EXPECT_EQ(messages[1]["cards"][0]["level"], "full");
}

TEST_F(AccountTest, AnswersComeFromTheCloudWhileThisComputerIsSignedIn) {
  // Both helpers ask the server again on each call, so they show the state at that moment.
  auto mode = [&] { return c.get("/v1/ai/status").json_body()["mode"]; };
  auto sync = [&] { return c.get("/v1/sync/status").json_body()["state"]; };
  // A failed ASSERT leaves only this lambda, not the test that calls it.
  auto chat_with_a_message = [&] {
    std::string chat = new_chat();
    ASSERT_EQ(post("/v1/chat/stream", {{"conversation_id", chat}, {"message", "Hello"}}).status, 200);
  };
  EXPECT_EQ(mode(), "local");
  EXPECT_EQ(sync(), "off");
  chat_with_a_message();

  Response asked = post("/v1/account/signin");
  ASSERT_EQ(asked.status, 200) << asked.body;
  ASSERT_EQ(open_page(asked.json_body()["auth_url"]).status, 200);
  EXPECT_EQ(mode(), "cloud");
  // The one-time choice is about the chats from before the sign-in, not those made after it.
  chat_with_a_message();
  json status = c.get("/v1/sync/status").json_body();
  EXPECT_EQ(status["state"], "needs_choice");
  // Two chats exist by now, but only the one from before the sign-in is counted.
  EXPECT_EQ(status["choice"]["chats"], 1) << status;

  ASSERT_EQ(post("/v1/account/signout").status, 200);
  EXPECT_EQ(mode(), "local");
  // The choice was never made, yet signing out returns sync to "off" and does not leave it at
  // "needs_choice".
  EXPECT_EQ(sync(), "off");
}
