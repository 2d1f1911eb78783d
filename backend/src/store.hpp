#pragma once
// The SQLite store in the data directory. Records are JSON documents keyed by (kind, id) and owned
// by a user; `parent` is the one field lists filter on (a conversation's project, a message's
// conversation). Every write is a transaction in write-ahead-log mode with synchronous=NORMAL: a
// commit is in the log before the client hears of it, so a killed or crashed process loses nothing
// it acknowledged, and the log is synced to disk at checkpoints rather than on every commit (a
// power cut may lose the last commits, never the file). Used only from the server's main context.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http.hpp"
#include "result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace korvi_api {

// A chat title (kind "conversation") or message text (kind "message") holding a searched text.
struct TextHit {
  std::string kind, id, parent, text;
};

struct StoredUser {
  User user;
  std::string password_hash;
};

class Store {
 public:
  // Opens (creating when needed) the database file; an empty path opens an in-memory store.
  static result<std::unique_ptr<Store>> open(const std::string& path);
  ~Store();

  // RAII transaction: commits in commit(), rolls back when dropped uncommitted.
  class Tx {
   public:
    explicit Tx(Store& s);
    ~Tx();
    bool commit();

   private:
    Store& s_;
    bool outer_;
    bool done_ = false;
  };

  // Documents.
  std::optional<json> get(const std::string& kind, const std::string& user, const std::string& id);
  std::vector<json> list(const std::string& kind, const std::string& user, const std::optional<std::string>& parent,
                         bool newest_first = false, int limit = -1);
  bool put(const std::string& kind, const std::string& user, const std::string& id, const std::string& parent,
           const json& data);
  bool remove(const std::string& kind, const std::string& user, const std::string& id);
  // Every document of a kind with its owner (the task runner's restart).
  std::vector<std::pair<std::string, json>> list_any_user(const std::string& kind);
  bool remove_children(const std::string& kind, const std::string& user, const std::string& parent);
  int count(const std::string& kind, const std::string& user, const std::optional<std::string>& parent);
  // Moves every document of one user to another (keeping chats with a new account); settings the
  // other user lacks are copied, their own are kept.
  bool reassign(const std::string& from_user, const std::string& to_user);
  // Users that own at least one document of a kind.
  std::vector<std::string> owners_of(const std::string& kind);
  int count_all_of_user(const std::string& kind, const std::string& user);

  // Per-user settings records.
  std::optional<json> setting(const std::string& user, const std::string& key);
  bool put_setting(const std::string& user, const std::string& key, const json& value);

  // Users and sessions. Tokens are kept only as hashes.
  std::optional<StoredUser> user_by_email(const std::string& email);
  std::optional<User> user_by_id(const std::string& id);
  bool add_user(const StoredUser& u);
  int user_count();
  bool add_session(const std::string& token, const std::string& user_id, const std::string& kind, double expires_at);
  std::optional<User> session_user(const std::string& token, const std::string& kind);
  bool drop_session(const std::string& token);
  bool drop_sessions_of(const std::string& user_id, const std::string& kind);

  // Task events: an append-only log per task with increasing ids.
  std::optional<long long> add_task_event(const std::string& task_id, const json& data);
  bool remove_task_events(const std::string& task_id);
  std::vector<std::pair<long long, json>> task_events(const std::string& task_id, long long after);

  // The user's chat titles holding `needle`, and the first message of each chat that holds it,
  // letters of either case (from three characters on, also beyond ASCII: the index folds them),
  // answered from a text index kept with the documents.
  std::vector<TextHit> text_hits(const std::string& user, const std::string& needle);

  bool wipe();  // test control: delete every record
  const std::string& last_error() const { return last_error_; }

 private:
  Store() = default;
  bool exec(const char* sql);
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;  // prepared statements, by SQL text
  int tx_depth_ = 0;
  bool inner_failed_ = false;
  std::string last_error_;
};

std::string hash_token(const std::string& token);

}  // namespace korvi_api
