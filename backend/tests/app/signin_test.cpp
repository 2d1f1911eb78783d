// The browser sign-in: ticket states as the page polls them, the backend's own sign-in page,
// and the keep-your-chats question when another local account already has chats.
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace korvi_test;

namespace {

// A sign-in runs start(), submit(), then link() if this computer holds another account's chats,
// then poll(), and a confirm call if poll() answers confirm. The server is a member declared after
// dir because its options need the folder's path.
struct SignIn : ::testing::Test {
  TempDir dir;
  TestServer server{TestServer::options(dir.path())};
  unsigned port() const { return server.port(); }

  // Keeps only the body. Tests that care about the status call request() themselves.
  json post(const std::string& path, const json& body) {
    return request(port(), {"POST", path, {}, body.dump()}).json_body();
  }
  // Also checks that the page address carries the same ticket as the reply, since the browser and
  // the polling page share nothing else.
  std::string start() {
    json t = post("/v1/auth/korvi/start", json::object());
    EXPECT_EQ(t.value("auth_url", ""),
              "http://127.0.0.1:" + std::to_string(port()) + "/signin?ticket=" + t.value("ticket", ""));
    return t.value("ticket", "");
  }
  // A poll that answers open hands over the token and uses up the ticket, so the caller must keep
  // that reply.
  json poll(const std::string& ticket) { return post("/v1/auth/korvi/poll", {{"ticket", ticket}}); }
  // The browser's second step when this computer holds another account's chats.
  Response link(const std::string& ticket, const std::string& owner_password, const std::string& action) {
    // The fields go into the form as given, so a password passed here must not hold characters
    // such as & or %.
    return request(port(), {"POST",
                            "/signin",
                            {{"Content-Type", "application/x-www-form-urlencoded"}},
                            "ticket=" + ticket + "&owner_password=" + owner_password + "&action=" + action});
  }
  Response submit(const std::string& ticket, const std::string& email, const std::string& password,
                  const std::string& action) {
    // Nothing is encoded here: callers write the @ of an address as %40 themselves.
    std::string form = "ticket=" + ticket + "&email=" + email + "&password=" + password + "&action=" + action;
    return request(port(), {"POST", "/signin", {{"Content-Type", "application/x-www-form-urlencoded"}}, form});
  }
};

}  // namespace

TEST_F(SignIn, TicketStates) {
  // No account exists yet on this new server.
  EXPECT_EQ(request(port(), {"GET", "/v1/auth/status", {}, ""}).json_body()["needs_setup"], true);
  std::string ticket = start();
  EXPECT_EQ(poll(ticket)["state"], "pending");
  EXPECT_EQ(request(port(), {"GET", "/signin?ticket=" + ticket, {}, ""}).status, 200);

  // Both rows use the same ticket. The refused one must leave it pending, or the second could not
  // open it.
  struct Step {
    std::string email, password, action;
    int status;
    std::string state_after;
  } steps[] = {
      {"ann%40korvi.test", "short", "create", 200, "pending"},       // password too short: the form again
      {"ann%40korvi.test", "long-enough-1", "create", 303, "open"},  // account made, ticket open
  };
  for (const auto& s : steps) {
    Response r = submit(ticket, s.email, s.password, s.action);
    EXPECT_EQ(r.status, s.status) << r.body;
    if (s.status == 303) EXPECT_EQ(r.headers["location"], "korvi://signed-in");
    // For the second row this is the poll that hands over the token, so the reply is kept in p and
    // not asked for again.
    json p = poll(ticket);
    EXPECT_EQ(p["state"], s.state_after);
    if (s.state_after == "open") {
      Client c{port(), p["token"]};
      EXPECT_EQ(c.get("/v1/auth/me").json_body()["email"], "ann@korvi.test");
      // Logged in with the Korvi account: Account and Security see it signed in.
      json account = c.get("/v1/account").json_body();
      EXPECT_EQ(account["signed_in"], true);
      EXPECT_EQ(account["email"], "ann@korvi.test");
      EXPECT_EQ(c.get("/v1/security/places").json_body()["signed_in"], true);
    }
  }
  // The token is handed over once; the ticket is then gone.
  EXPECT_EQ(poll(ticket)["state"], "failed");
  EXPECT_EQ(poll("no-such-ticket")["state"], "failed");
  // The sign-in page goes away together with the ticket.
  EXPECT_EQ(request(port(), {"GET", "/signin?ticket=" + ticket, {}, ""}).status, 404);

  // A wrong password keeps the ticket pending; the right one opens it.
  std::string again = start();
  EXPECT_EQ(submit(again, "ann%40korvi.test", "wrong-password", "login").status, 200);
  EXPECT_EQ(poll(again)["state"], "pending");
  EXPECT_EQ(submit(again, "ann%40korvi.test", "long-enough-1", "login").status, 303);
  EXPECT_EQ(poll(again)["state"], "open");

  // The login call without the browser.
  json direct = post("/v1/auth/login", {{"email", "ANN@korvi.test"}, {"password", "long-enough-1"}});
  EXPECT_FALSE(direct.value("token", "").empty());
  EXPECT_EQ(request(port(), {"POST", "/v1/auth/login", {}, json{{"email", "ann@korvi.test"}, {"password", "x"}}.dump()})
                .status,
            401);
  // Sign-in through another provider is not offered, so the start itself is refused.
  EXPECT_EQ(request(port(), {"POST", "/v1/auth/korvi/start", {}, json{{"provider", "google"}}.dump()}).status, 400);
}

TEST_F(SignIn, KeepingChatsOfAnotherLocalAccount) {
  struct Case {
    bool keep;
    // The new account has one chat with messages if the old chats are kept, and none if they are
    // not.
    size_t chats_for_new_account;
  } cases[] = {{false, 0}, {true, 1}};
  int n = 0;
  for (const auto& c : cases) {
    // Both cases run on the one server of this fixture, so the accounts and chats of the first
    // have to be cleared.
    request(port(), {"POST", "/__control/reset", {}, ""});
    Client old = sign_in(port(), "old@korvi.test");
    std::string conv = old.get("/v1/context").json_body()["conversation"]["id"];
    request(port(), {"POST", "/__control/chat-scenarios", {}, json{{"name", "burst"}, {"count", 3}}.dump()});
    // This message gives the old chat a message count above zero, which is what the count further
    // down looks for.
    old.send("POST", "/v1/chat/stream", {{"conversation_id", conv}, {"message", "keep me"}});

    // The other account already has its own everyday chats.
    std::string email = "new" + std::to_string(n++) + "@korvi.test";
    sign_in(port(), email).get("/v1/context");
    std::string ticket = start();
    ASSERT_EQ(submit(ticket, email.replace(email.find('@'), 1, "%40"), "korvi-demo-password", "login").status, 200);
    // Moving chats needs their owner's word: the browser asks for that account's password.
    ASSERT_EQ(link(ticket, "korvi-demo-password", "link").status, 303);
    json p = poll(ticket);
    // Linking does not open the ticket. It waits at confirm until the keep answer is posted, and
    // the token comes with that reply.
    ASSERT_EQ(p["state"], "confirm");
    EXPECT_EQ(p["local_email"], "old@korvi.test");
    json done = post("/v1/auth/korvi/confirm", {{"ticket", ticket}, {"keep", c.keep}});
    ASSERT_EQ(done["state"], "open");
    Client fresh{port(), done["token"]};
    size_t with_messages = 0;
    // The comparison adds 1 or 0. Chats without messages are left out, so the account's own empty
    // one does not disturb the count.
    for (const auto& cv : fresh.get("/v1/conversations").json_body()) with_messages += cv["message_count"] > 0;
    EXPECT_EQ(with_messages, c.chats_for_new_account) << "keep=" << c.keep;
    int everyday = 0;
    for (const auto& p : fresh.get("/v1/projects").json_body()) everyday += p["is_general"] == true;
    // Each account had an everyday project of its own. Keeping the chats must not leave the new
    // account with two.
    EXPECT_EQ(everyday, 1);
  }
}

TEST_F(SignIn, ChatsMoveOnlyWithTheirOwnersWord) {
  Client owner = sign_in(port(), "owner@korvi.test");
  std::string conv = owner.get("/v1/context").json_body()["conversation"]["id"];
  request(port(), {"POST", "/__control/chat-scenarios", {}, json{{"name", "burst"}, {"count", 2}}.dump()});
  owner.send("POST", "/v1/chat/stream", {{"conversation_id", conv}, {"message", "mine"}});
  // Asks the server afresh on each call, so it shows whether an attempt took the chat away.
  auto owners_chats = [&] {
    size_t n = 0;
    for (const auto& cv : owner.get("/v1/conversations").json_body()) n += cv["message_count"] > 0;
    return n;
  };

  // Someone who can reach the port but knows nothing of the owner's password.
  struct Attempt {
    const char* what;
    std::string owner_password, action;
    int browser_status;
  } attempts[] = {
      {"wrong password", "guess-guess-1", "link", 200},
      {"no password", "", "link", 200},
      {"declines to link", "", "skip", 303},
  };
  int n = 0;
  // A failed password shows the form again with 200. Declining ends the browser's part with 303,
  // but without the owner's chats.
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.what);
    std::string ticket = start();
    std::string email = "stranger" + std::to_string(n++) + "%40korvi.test";
    ASSERT_EQ(submit(ticket, email, "stranger-password", "create").status, 200);
    // The stranger must not learn whose chats these are, neither before the link step nor after a
    // failed one.
    EXPECT_EQ(poll(ticket).value("local_email", ""), "");
    EXPECT_EQ(link(ticket, a.owner_password, a.action).status, a.browser_status);
    json p = poll(ticket);
    EXPECT_EQ(p.value("local_email", ""), "");
    // Asks to keep the chats whatever the state is, since a caller can post this without having
    // been offered it.
    json done = post("/v1/auth/korvi/confirm", {{"ticket", ticket}, {"keep", true}});
    if (done.value("token", "") != "") {
      Client stranger{port(), done["token"]};
      // Where the attempt does give a token, the account behind it may hold only empty chats.
      for (const auto& cv : stranger.get("/v1/conversations").json_body()) EXPECT_EQ(cv["message_count"], 0);
    }
    EXPECT_EQ(owners_chats(), 1u);
    // The owner can still open the very chat, not just count it.
    EXPECT_EQ(owner.get("/v1/conversations/" + conv).status, 200);
  }
}

TEST_F(SignIn, TheOwnersPasswordCannotBeGuessedWithoutEnd) {
  Client owner = sign_in(port(), "owner@korvi.test");
  std::string conv = owner.get("/v1/context").json_body()["conversation"]["id"];
  owner.send("POST", "/v1/chat/stream", {{"conversation_id", conv}, {"message", "mine"}});
  // A stranger's ticket at the link step; each costs nothing to open.
  int n = 0;
  auto stranger_ticket = [&] {
    std::string ticket = start();
    // n gives each stranger a new address, because create needs one that is not taken.
    EXPECT_EQ(submit(ticket, "stranger" + std::to_string(n++) + "%40korvi.test", "stranger-password", "create").status,
              200);
    return ticket;
  };
  std::string ticket = stranger_ticket();
  for (int i = 0; i < 5; ++i) {
    Response r = link(ticket, "guess-" + std::to_string(i), "link");
    // Five wrong guesses, 0 to 4, each get the ordinary answer that the password does not match.
    // The limit shows only on the try after them.
    EXPECT_NE(r.body.find("match"), std::string::npos) << i << r.body;
  }
  // Past the free tries even the right password waits, on this ticket and on a new one.
  for (const std::string& t : {ticket, stranger_ticket()}) {
    Response r = link(t, "korvi-demo-password", "link");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("Too many wrong passwords"), std::string::npos) << r.body;
    // The second ticket belongs to a different stranger and has no wrong guess of its own, yet it
    // waits as well: the limit is tied neither to the ticket nor to the account asking. Waiting
    // leaves the ticket pending.
    EXPECT_EQ(poll(t).value("state", ""), "pending");
  }
}

TEST_F(SignIn, FormFieldsAreReadAsUtf8) {
  // C3 A9 is é in UTF-8. E9 alone is the same letter in Latin-1 but an incomplete sequence in
  // UTF-8, and the bytes FF and FE never occur in UTF-8.
  struct Case {
    const char* name;
    int status;  // 303 signed in, 200 the form again with a problem
  } cases[] = {{"Jos%C3%A9", 303}, {"Jos%E9", 200}, {"%FF%FE", 200}};
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::string ticket = start();
    // A new address for each case, so a 200 can come only from the name and not from an account
    // that already exists.
    std::string email = "utf" + std::to_string(n++) + "%40korvi.test";
    Response r = request(
        port(), {"POST",
                 "/signin",
                 {{"Content-Type", "application/x-www-form-urlencoded"}},
                 "ticket=" + ticket + "&email=" + email + "&password=long-enough-1&name=" + k.name + "&action=create"});
    EXPECT_EQ(r.status, k.status) << r.body;
    // A refused name made no account, so there is nothing to read back. Below, n has already moved
    // on, which is why the account just made is n - 1, utf0 for the first case.
    if (k.status != 303) continue;
    // The account signs in again later, and its name reads back as written.
    json again = post("/v1/auth/login",
                      {{"email", "utf" + std::to_string(n - 1) + "@korvi.test"}, {"password", "long-enough-1"}});
    ASSERT_FALSE(again.value("token", "").empty()) << again;
    Client back{port(), again["token"]};
    EXPECT_EQ(back.get("/v1/auth/me").json_body()["display_name"], "Jos\u00e9");
  }
}
