/*
 * Keeps users, sessions, settings, JSON documents and task events in one SQLite database and
 * answers text searches over chats. Store::open applies the schema and builds the text index if it
 * is absent; from then on triggers on docs maintain that index. The data methods borrow a prepared
 * statement through Stmt, which takes it from the store's cache by SQL text and resets it on scope
 * exit. Multi-statement SQL and transaction control go through exec instead. A Tx held by a caller
 * groups the writes made while it lives, with the nesting depth and inner failures kept in the
 * store.
 */
#include "store.hpp"

#include <sodium.h>
#include <sqlite3.h>

#include <cstdio>
#include <unordered_map>

namespace korvi_api {

namespace {

// One use of a cached prepared statement; reset for the next use on scope exit.
class Stmt {
 public:
  // The SQL text is the cache key, so two Stmt objects alive at once must not use the same text:
  // they would share one cursor and one set of bindings. If preparing fails, st_ stays null; binds
  // then do nothing and step() returns SQLITE_ERROR, so callers need only check the step or run
  // result.
  Stmt(sqlite3* db, std::unordered_map<std::string, sqlite3_stmt*>& cache, const std::string& sql) : db_(db) {
    auto it = cache.find(sql);
    if (it != cache.end()) {
      st_ = it->second;
    } else if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) == SQLITE_OK) {
      cache.emplace(sql, st_);
    } else {
      std::fprintf(stderr, "store: prepare failed: %s\n", sqlite3_errmsg(db));
      st_ = nullptr;
    }
  }
  // Reset ends the statement's read or write, which would otherwise stay open while the statement
  // sits in the cache. It leaves bindings in place, so they are cleared separately to free the
  // copied strings.
  ~Stmt() {
    if (st_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Parameter numbers start at 1, while the column numbers of text() and integer() start at 0.
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as data.dump() may be gone
  // before the statement steps.
  Stmt& bind(int i, const std::string& v) {
    if (st_) sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, double v) {
    if (st_) sqlite3_bind_double(st_, i, v);
    return *this;
  }
  // Has its own name because an integer passed to bind() would silently convert to the double
  // overload.
  Stmt& bind_int(int i, long long v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  // True means the statement ran without an error, not that a row changed: a DELETE that matches
  // nothing also ends in SQLITE_DONE. A broken constraint, such as a duplicate key, gives false.
  bool run() {
    int rc = step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      std::fprintf(stderr, "store: write failed: %s\n", sqlite3_errmsg(db_));
      return false;
    }
    return true;
  }
  // SQLite's pointer lasts only until the next step or reset, so the text is copied. The byte
  // count comes from SQLite, which keeps text with embedded zero bytes whole. NULL becomes an
  // empty string. Call it only after step() returned SQLITE_ROW.
  std::string text(int col) {
    auto* p = sqlite3_column_text(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, col)) : std::string();
  }
  long long integer(int col) { return sqlite3_column_int64(st_, col); }

 private:
  sqlite3* db_;
  // Owned by the cache and finalized in ~Store, so this class must never finalize it.
  sqlite3_stmt* st_ = nullptr;
};

// The false argument turns parse exceptions off. Text that is not valid JSON reads as an empty
// object, so one damaged row does not stop a whole list.
json parse_doc(const std::string& text) {
  json j = json::parse(text, nullptr, false);
  return j.is_discarded() ? json::object() : j;
}

// Run at each open, so every statement here must be harmless on a database that already has its
// tables. A document's kind and id are unique across all users, not per user.
const char* kSchema = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, display_name TEXT NOT NULL,
  password_hash TEXT NOT NULL, created_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL, expires_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS docs(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, id TEXT NOT NULL, user_id TEXT NOT NULL,
  parent TEXT NOT NULL DEFAULT '', data TEXT NOT NULL, UNIQUE(kind, id));
CREATE INDEX IF NOT EXISTS docs_by_parent ON docs(kind, user_id, parent);
CREATE TABLE IF NOT EXISTS settings(
  user_id TEXT NOT NULL, key TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY(user_id, key));
CREATE TABLE IF NOT EXISTS task_events(
  id INTEGER PRIMARY KEY AUTOINCREMENT, task_id TEXT NOT NULL, data TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS task_events_by_task ON task_events(task_id, id);
)sql";

// Chat titles and message texts in a full-text index of three-character pieces, so a search finds
// any part of a word without reading every message. Triggers keep it in the same transaction as
// the documents, so a search sees every write before it.
// The indexed text of a document: a chat's title or a message's text, when it is text.
std::string indexed_text(const std::string& row) {
  // The row argument is a column prefix: "new." inside a trigger, empty in a plain SELECT. The
  // json_type tests keep a content that is a list or object out of the index; with no ELSE, such a
  // document yields NULL and matches no search.
  return "CASE WHEN " + row + "kind='message' AND json_type(" + row + "data,'$.content')='text' THEN json_extract(" +
         row + "data,'$.content') WHEN " + row + "kind='conversation' AND json_type(" + row +
         "data,'$.title')='text' THEN json_extract(" + row + "data,'$.title') END";
}

// Each index row uses the document's seq as its rowid, which is how text_hits joins back to docs.
// The update trigger watches only the data column, so changing a document's owner leaves the index
// alone. These statements have no IF NOT EXISTS and would fail if run twice; the last one fills
// the index from documents already stored.
const std::string kTextIndex =
    "CREATE VIRTUAL TABLE chat_text USING fts5(body, tokenize='trigram');"
    "CREATE TRIGGER chat_text_added AFTER INSERT ON docs WHEN new.kind IN ('conversation','message') BEGIN "
    "INSERT INTO chat_text(rowid, body) VALUES(new.seq, " + indexed_text("new.") + "); END;"
    "CREATE TRIGGER chat_text_changed AFTER UPDATE OF data ON docs WHEN new.kind IN ('conversation','message') BEGIN "
    "DELETE FROM chat_text WHERE rowid=old.seq; "
    "INSERT INTO chat_text(rowid, body) VALUES(new.seq, " + indexed_text("new.") + "); END;"
    "CREATE TRIGGER chat_text_removed AFTER DELETE ON docs WHEN old.kind IN ('conversation','message') BEGIN "
    "DELETE FROM chat_text WHERE rowid=old.seq; END;"
    "INSERT INTO chat_text(rowid, body) SELECT seq, " + indexed_text("") +
    " FROM docs WHERE kind IN ('conversation','message');";

// Folds ASCII only, as SQLite's built-in lower() does, so both sides of the instr() comparison in
// text_hits are folded alike.
std::string lower_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "éa" is three bytes but two
// characters; counted by bytes it would go to the three-character index, which cannot find it.
size_t utf8_chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// The hash takes no key or salt, so the same token gives the same text each time and can be looked
// up by equality. 32 bytes become 64 hex digits plus the closing zero, hence 65.
std::string hash_token(const std::string& token) {
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

result<std::unique_ptr<Store>> Store::open(const std::string& path) {
  std::unique_ptr<Store> s(new Store());
  const char* file = path.empty() ? ":memory:" : path.c_str();
  if (sqlite3_open_v2(file, &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK)
    return error{s->db_ ? sqlite3_errmsg(s->db_) : "cannot open the database"};
  // Only this process writes here; a lock held elsewhere is not worth stalling every other request
  // for. A write that cannot get the lock soon fails and says so.
  sqlite3_busy_timeout(s->db_, 200);
  if (!s->exec(kSchema)) return error{s->last_error_};
  // A store made before the text index gets it, filled from what it holds, in one transaction.
  bool indexed = false;
  {
    // The block ends this read before the transaction below begins.
    Stmt st(s->db_, s->cache_, "SELECT 1 FROM sqlite_master WHERE name='chat_text'");
    indexed = st.step() == SQLITE_ROW;
  }
  if (!indexed) {
    // All or nothing matters here: a chat_text table left without its triggers or contents would
    // pass the check above at the next open and never be completed.
    Tx tx(*s);
    if (!s->exec(kTextIndex.c_str()) || !tx.commit()) return error{s->last_error_};
  }
  return s;
}

Store::~Store() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

// Runs several statements in turn and stops at the first that fails; those before it stay unless a
// transaction is open. Only this method sets last_error_; failures in Stmt go to stderr alone.
bool Store::exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    last_error_ = msg ? msg : "sqlite error";
    sqlite3_free(msg);
    std::fprintf(stderr, "store: %s\n", last_error_.c_str());
    return false;
  }
  return true;
}

// Only the outermost transaction talks to SQLite; an inner one joins it, so its commit is the
// outer one's business and its failure still rolls everything back.
// Without the transaction each write below would commit on its own, and a failure reported to
// the user would still leave part of it stored. So when BEGIN fails, every write is refused until
// this transaction ends, and its commit fails.
Store::Tx::Tx(Store& s) : s_(s), outer_(s.tx_depth_++ == 0) {
  // IMMEDIATE takes the write lock at the start, so a lock held elsewhere shows up here and not
  // halfway through the writes.
  if (outer_ && !s_.exec("BEGIN IMMEDIATE")) s_.exec("PRAGMA query_only=ON");
}
Store::Tx::~Tx() {
  --s_.tx_depth_;
  // SQLite leaves autocommit mode while a transaction is open, so this tells whether there is
  // still something to roll back.
  const bool began = !sqlite3_get_autocommit(s_.db_);
  if (outer_ && !began) s_.exec("PRAGMA query_only=OFF");
  if (done_) return;
  if (outer_) {
    if (began) s_.exec("ROLLBACK");
  } else {
    s_.inner_failed_ = true;
  }
}
bool Store::Tx::commit() {
  // Set before the outcome is known, because the failure paths below do their own rollback and the
  // destructor must not repeat it.
  done_ = true;
  // An inner transaction's writes are the outer one's to keep; it may also run after the outer
  // one has committed (a handler recursing once its own change is stored).
  if (!outer_) return true;
  if (sqlite3_get_autocommit(s_.db_)) return false;  // BEGIN failed: nothing was written
  bool failed = s_.inner_failed_;
  s_.inner_failed_ = false;
  if (!failed && s_.exec("COMMIT")) return true;
  // A COMMIT that fails, for instance on a busy database, can leave the transaction open, so it is
  // ended explicitly.
  s_.exec("ROLLBACK");
  return false;
}

// A document of another user looks the same as a missing one: both give nullopt.
std::optional<json> Store::get(const std::string& kind, const std::string& user, const std::string& id) {
  Stmt st(db_, cache_, "SELECT data FROM docs WHERE kind=?1 AND id=?2 AND user_id=?3");
  st.bind(1, kind).bind(2, id).bind(3, user);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return parse_doc(st.text(0));
}

std::vector<json> Store::list(const std::string& kind, const std::string& user,
                              const std::optional<std::string>& parent, bool newest_first, int limit) {
  // Only fixed pieces are joined, giving four possible texts, so the statement cache stays small.
  // The limit is always ?4, even when ?3 is absent. A negative limit means no limit, and an empty
  // parent still filters, unlike a missing one.
  std::string sql = "SELECT data FROM docs WHERE kind=?1 AND user_id=?2";
  if (parent) sql += " AND parent=?3";
  sql += newest_first ? " ORDER BY seq DESC" : " ORDER BY seq ASC";
  sql += " LIMIT ?4";
  Stmt st(db_, cache_, sql);
  st.bind(1, kind).bind(2, user);
  if (parent) st.bind(3, *parent);
  st.bind_int(4, limit);
  std::vector<json> out;
  while (st.step() == SQLITE_ROW) out.push_back(parse_doc(st.text(0)));
  return out;
}

// The closing WHERE keeps a write from changing a document of the same kind and id that belongs to
// another user.
bool Store::put(const std::string& kind, const std::string& user, const std::string& id, const std::string& parent,
                const json& data) {
  // An update keeps the row's sequence number, so list order stays creation order.
  Stmt st(db_, cache_,
          "INSERT INTO docs(kind,id,user_id,parent,data) VALUES(?1,?2,?3,?4,?5) "
          "ON CONFLICT(kind,id) DO UPDATE SET parent=excluded.parent, data=excluded.data "
          "WHERE docs.user_id=excluded.user_id");
  st.bind(1, kind).bind(2, id).bind(3, user).bind(4, parent).bind(5, data.dump());
  return st.run();
}

std::vector<std::pair<std::string, json>> Store::list_any_user(const std::string& kind) {
  Stmt st(db_, cache_, "SELECT user_id,data FROM docs WHERE kind=?1 ORDER BY seq");
  st.bind(1, kind);
  std::vector<std::pair<std::string, json>> out;
  while (st.step() == SQLITE_ROW) out.emplace_back(st.text(0), parse_doc(st.text(1)));
  return out;
}

bool Store::remove(const std::string& kind, const std::string& user, const std::string& id) {
  Stmt st(db_, cache_, "DELETE FROM docs WHERE kind=?1 AND id=?2 AND user_id=?3");
  st.bind(1, kind).bind(2, id).bind(3, user);
  return st.run();
}

// Deletes one kind directly under the parent; documents beneath the deleted ones need their own
// call.
bool Store::remove_children(const std::string& kind, const std::string& user, const std::string& parent) {
  Stmt st(db_, cache_, "DELETE FROM docs WHERE kind=?1 AND user_id=?2 AND parent=?3");
  st.bind(1, kind).bind(2, user).bind(3, parent);
  return st.run();
}

int Store::count(const std::string& kind, const std::string& user, const std::optional<std::string>& parent) {
  Stmt st(db_, cache_,
          parent ? "SELECT count(*) FROM docs WHERE kind=?1 AND user_id=?2 AND parent=?3"
                 : "SELECT count(*) FROM docs WHERE kind=?1 AND user_id=?2");
  st.bind(1, kind).bind(2, user);
  if (parent) st.bind(3, *parent);
  return st.step() == SQLITE_ROW ? static_cast<int>(st.integer(0)) : 0;
}

std::vector<std::string> Store::owners_of(const std::string& kind) {
  Stmt st(db_, cache_, "SELECT DISTINCT user_id FROM docs WHERE kind=?1");
  st.bind(1, kind);
  std::vector<std::string> out;
  while (st.step() == SQLITE_ROW) out.push_back(st.text(0));
  return out;
}

// The empty braces mean no parent filter, not an empty parent.
int Store::count_all_of_user(const std::string& kind, const std::string& user) { return count(kind, user, {}); }

// These are two writes, so a caller that needs both or neither must hold a Tx. The settings are
// copied, and the originals stay with from_user.
bool Store::reassign(const std::string& from_user, const std::string& to_user) {
  Stmt a(db_, cache_, "UPDATE docs SET user_id=?2 WHERE user_id=?1");
  a.bind(1, from_user).bind(2, to_user);
  Stmt b(db_, cache_,
         "INSERT OR IGNORE INTO settings(user_id,key,data) SELECT ?2,key,data FROM settings WHERE user_id=?1");
  b.bind(1, from_user).bind(2, to_user);
  return a.run() && b.run();
}

std::optional<json> Store::setting(const std::string& user, const std::string& key) {
  Stmt st(db_, cache_, "SELECT data FROM settings WHERE user_id=?1 AND key=?2");
  st.bind(1, user).bind(2, key);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return parse_doc(st.text(0));
}

// Replaces the whole record without merging. REPLACE is fine here since settings have no sequence
// number to preserve, unlike docs in put().
bool Store::put_setting(const std::string& user, const std::string& key, const json& value) {
  Stmt st(db_, cache_, "INSERT OR REPLACE INTO settings(user_id,key,data) VALUES(?1,?2,?3)");
  st.bind(1, user).bind(2, key).bind(3, value.dump());
  return st.run();
}

// The match is exact, including letter case, so callers must pass the email in the form it was
// stored.
std::optional<StoredUser> Store::user_by_email(const std::string& email) {
  Stmt st(db_, cache_, "SELECT id,email,display_name,password_hash FROM users WHERE email=?1");
  st.bind(1, email);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return StoredUser{{st.text(0), st.text(1), st.text(2)}, st.text(3)};
}

std::optional<User> Store::user_by_id(const std::string& id) {
  Stmt st(db_, cache_, "SELECT id,email,display_name FROM users WHERE id=?1");
  st.bind(1, id);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return User{st.text(0), st.text(1), st.text(2)};
}

// False also when the id or email is already taken.
bool Store::add_user(const StoredUser& u) {
  Stmt st(db_, cache_, "INSERT INTO users(id,email,display_name,password_hash,created_at) VALUES(?1,?2,?3,?4,?5)");
  st.bind(1, u.user.id)
      .bind(2, u.user.email)
      .bind(3, u.user.display_name)
      .bind(4, u.password_hash)
      .bind(5, now_seconds());
  return st.run();
}

int Store::user_count() {
  Stmt st(db_, cache_, "SELECT count(*) FROM users");
  return st.step() == SQLITE_ROW ? static_cast<int>(st.integer(0)) : 0;
}

bool Store::add_session(const std::string& token, const std::string& user_id, const std::string& kind,
                        double expires_at) {
  // Expired rows are cleared whenever a session is added. The result is ignored because
  // session_user checks the expiry itself.
  Stmt sweep(db_, cache_, "DELETE FROM sessions WHERE expires_at<?1");
  sweep.bind(1, now_seconds());
  sweep.run();
  Stmt st(db_, cache_, "INSERT INTO sessions(token_hash,user_id,kind,expires_at) VALUES(?1,?2,?3,?4)");
  st.bind(1, hash_token(token)).bind(2, user_id).bind(3, kind).bind(4, expires_at);
  return st.run();
}

// A token is accepted only for the kind it was issued for and strictly before its expiry. The join
// means a session whose user no longer exists finds nobody.
std::optional<User> Store::session_user(const std::string& token, const std::string& kind) {
  if (token.empty()) return std::nullopt;
  Stmt st(db_, cache_,
          "SELECT u.id,u.email,u.display_name FROM sessions s JOIN users u ON u.id=s.user_id "
          "WHERE s.token_hash=?1 AND s.kind=?2 AND s.expires_at>?3");
  st.bind(1, hash_token(token)).bind(2, kind).bind(3, now_seconds());
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return User{st.text(0), st.text(1), st.text(2)};
}

bool Store::drop_session(const std::string& token) {
  Stmt st(db_, cache_, "DELETE FROM sessions WHERE token_hash=?1");
  st.bind(1, hash_token(token));
  return st.run();
}

bool Store::drop_sessions_of(const std::string& user_id, const std::string& kind) {
  Stmt st(db_, cache_, "DELETE FROM sessions WHERE user_id=?1 AND kind=?2");
  st.bind(1, user_id).bind(2, kind);
  return st.run();
}

// Ids are drawn from one counter for all tasks, so a task's own ids rise but may have gaps: 1 and
// 3 when another task took 2.
std::optional<long long> Store::add_task_event(const std::string& task_id, const json& data) {
  Stmt st(db_, cache_, "INSERT INTO task_events(task_id,data) VALUES(?1,?2)");
  st.bind(1, task_id).bind(2, data.dump());
  if (!st.run()) return std::nullopt;
  // This is the connection's latest insert, so no other insert may come between run() and this
  // call.
  return sqlite3_last_insert_rowid(db_);
}

// AUTOINCREMENT never hands out a deleted id again, so later events still come after any id a
// reader remembers.
bool Store::remove_task_events(const std::string& task_id) {
  Stmt st(db_, cache_, "DELETE FROM task_events WHERE task_id=?1");
  st.bind(1, task_id);
  return st.run();
}

// The bound is exclusive: after 7 the first candidate is 8, and 0 returns the whole log. A reader
// can thus resume from the last id it saw.
std::vector<std::pair<long long, json>> Store::task_events(const std::string& task_id, long long after) {
  Stmt st(db_, cache_, "SELECT id,data FROM task_events WHERE task_id=?1 AND id>?2 ORDER BY id");
  st.bind(1, task_id).bind_int(2, after);
  std::vector<std::pair<long long, json>> out;
  while (st.step() == SQLITE_ROW) out.emplace_back(st.integer(0), parse_doc(st.text(1)));
  return out;
}

std::vector<TextHit> Store::text_hits(const std::string& user, const std::string& needle) {
  const std::string folded = lower_ascii(needle);
  std::vector<TextHit> out;
  if (folded.empty()) return out;
  // The index answers from three characters on; a shorter text is looked for in the indexed texts
  // themselves, still without reading any document. Of a chat's messages only the first that
  // holds the text is wanted, so a common word costs a row a chat, not a row a message.
  const bool indexed = utf8_chars(folded) >= 3;
  // With a lone min(), SQLite takes the other columns from the row holding the minimum, so each
  // group returns its earliest match. If messages with seq 5 and 9 of one chat both match, only 5
  // comes back. Messages group by chat and titles by their own id, so a chat can give one hit of
  // each kind.
  const std::string sql = std::string("SELECT d.kind,d.id,d.parent,t.body,min(d.seq) FROM chat_text t JOIN docs d ON ") +
                          "d.seq=t.rowid WHERE " +
                          (indexed ? "chat_text MATCH ?1" : "instr(lower(t.body),?1)>0") +
                          " AND d.user_id=?2 GROUP BY d.kind, CASE d.kind WHEN 'message' THEN d.parent ELSE d.id END";
  Stmt st(db_, cache_, sql);
  // Quoting makes FTS5 read the whole needle as one phrase, so words like OR or a star are plain
  // text. Inner quotes are doubled: say "hi" becomes "say ""hi""". The instr() form takes the
  // needle unquoted.
  std::string phrase = "\"";
  for (char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  phrase += '"';
  st.bind(1, indexed ? phrase : folded).bind(2, user);
  while (st.step() == SQLITE_ROW) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
  return out;
}

// The index empties through the delete trigger on docs. The id counters are not reset, so new rows
// continue above the old numbers.
bool Store::wipe() {
  return exec(
      "DELETE FROM docs; DELETE FROM settings; DELETE FROM task_events; DELETE FROM sessions; DELETE FROM users;");
}

}  // namespace korvi_api
