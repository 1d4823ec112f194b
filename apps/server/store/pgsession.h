#pragma once
// A thin owner of a libpq connection: parameterised and prepared statements, COPY, results
// read row by row, throwing PgError.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "apps/server/store/quotestore.h"
#include "base/refusals.h"

struct pg_conn;
struct pg_result;

namespace imq::store::detail {

struct PgResultFree {
  void operator()(pg_result* result) const;
};
using PgResult = std::unique_ptr<pg_result, PgResultFree>;

// A statement failed; sqlstate() tells why ("23505" for a key violation), error() is the
// server's own text, what() the text for the log. A client is refused with store-failed, naming
// where (the database, never a password) and error; with store-full when the database's disk is
// full (53100).
class PgError : public StoreError {
 public:
  PgError(const std::string& what, std::string sqlstate, std::string error,
          const std::string& where)
      : StoreError(what, sqlstate == "53100" ? refusal::kStoreFull : refusal::kStoreFailed,
                   sqlstate == "53100" ? std::vector<std::string>{where}
                                       : std::vector<std::string>{where, error}),
        sqlstate_(std::move(sqlstate)),
        error_(std::move(error)) {}
  ~PgError() override;
  const std::string& sqlstate() const { return sqlstate_; }
  const std::string& error() const { return error_; }

 private:
  std::string sqlstate_;
  std::string error_;
};

// Parameters in text form; nullptr is SQL null. The pointers must outlive the call.
using PgParams = std::vector<const char*>;

class PgSession {
 public:
  explicit PgSession(const std::string& url);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // "PostgreSQL at HOST:PORT/DATABASE", never a password.
  const std::string& where() const { return where_; }
  // Reconnects once when the connection broke since the last call; prepared statements are
  // then prepared again on their next use.
  void ensureConnected();
  // True once the connection is lost (the server went away, or the network did).
  bool broken() const;
  // 1 for the first connection, one more at every reconnection. What the database keeps for a
  // session (its advisory locks) dies with each connection.
  int connections() const { return connections_; }

  // A command that goes with the next one instead of on its own: joined in front of a simple
  // query's text (exec, copyIn), sent first by the other kinds. A transaction's BEGIN so costs
  // no exchange with the database of its own: a database process that has gone idle between two
  // packets takes a while to wake for each one. dropDeferred: true when one was waiting (it is
  // then forgotten, never sent).
  void deferCommand(std::string sql) { deferred_ = std::move(sql); }
  bool dropDeferred();

  PgResult exec(const std::string& sql, std::string_view action);
  PgResult execParams(const std::string& sql, const PgParams& params, std::string_view action);
  // Prepared under name on first use on this connection. The empty name is the unnamed
  // statement, prepared anew at every call and planned with the call's parameters.
  PgResult execPrepared(const std::string& name, const std::string& sql, const PgParams& params,
                        std::string_view action);
  // Rows one by one, without holding the whole result. name as for execPrepared.
  void forEachRow(const std::string& name, const std::string& sql, const PgParams& params,
                  std::string_view action, const std::function<void(const pg_result*)>& row);
  // COPY ... FROM STDIN with data in COPY's text form.
  void copyIn(const std::string& copySql, std::string_view data, std::string_view action);
  // For cleanup paths: runs sql and ignores any failure.
  void execQuietly(const char* sql) noexcept;
  // The number of rows a command touched.
  static long long affected(const PgResult& result);

 private:
  void prepare(const std::string& name, const std::string& sql, int paramCount,
               std::string_view action);
  PgResult check(PgResult result, std::string_view action);
  [[noreturn]] void failConnection(std::string_view action);
  void drain();
  // The deferred command in front of sql, or sql; the deferred command is taken.
  std::string withDeferred(const std::string& sql);
  // Sends the deferred command on its own, if there is one.
  void sendDeferred(std::string_view action);

  pg_conn* conn_ = nullptr;
  std::string deferred_;
  int connections_ = 1;
  std::string where_;
  std::unordered_set<std::string> prepared_;
};

// The connection broke while COMMIT was on its way: whether it took effect is unknown, so the
// work must not simply be repeated.
class PgCommitUncertain : public StoreError {
 public:
  using StoreError::StoreError;
  ~PgCommitUncertain() override;
};

// BEGIN ... COMMIT; rolled back unless committed (a transaction cut off with its connection is
// rolled back by the server).
class PgTransaction {
 public:
  // BEGIN (begin: what opens the transaction, a plain text) goes with its first command.
  explicit PgTransaction(PgSession& session, std::string begin = "BEGIN");
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;
  // before: a last command of plain text that goes with the COMMIT, in the same exchange.
  void commit(const std::string& before = {});

 private:
  PgSession& session_;
  bool open_ = true;
};

}  // namespace imq::store::detail
