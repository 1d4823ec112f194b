/*
 * Wraps one libpq connection so that a failed command becomes an exception carrying the server's
 * SQLSTATE and text. The statement methods first deal with the deferred command, joining it to
 * their text or sending it ahead, and then have check() judge the result. PgTransaction builds on
 * this: it defers its BEGIN, sends COMMIT through exec() and rolls back in its destructor if the
 * matter is still open. The connection, the deferred text and the set of prepared names are shared
 * state; ensureConnected() drops the last two when the connection was lost.
 */
#include "apps/server/store/pgsession.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace imq::store::detail {

void PgResultFree::operator()(pg_result* result) const {
  PQclear(result);
}

PgError::~PgError() = default;
PgCommitUncertain::~PgCommitUncertain() = default;

namespace {

std::string trimmed(const char* text) {
  // libpq ends its messages with a newline, which would break the sentence they are put into; a
  // null text becomes an empty one.
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The server's NOTICEs ("relation ... already exists, skipping") are no news to anyone.
void ignoreNotice(void*, const char*) {}

bool succeeded(const PGresult* result) {
  const auto status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

PgSession::PgSession(const std::string& url) {
  // Parameters after dbname override the URL's; those before it are defaults it may override.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding",
                            nullptr};
  const char* values[] = {"10", "imq-server", url.c_str(), "UTF8", nullptr};
  // The final 1 makes libpq expand a connection string given as dbname, so the whole URL can be
  // passed there.
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (!conn_) throw StoreError("cannot connect to the PostgreSQL quote store: out of memory");
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish. The destructor does
    // not run when a constructor throws, so the connection is freed here.
    const std::string error = trimmed(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw StoreError("cannot connect to the PostgreSQL quote store: " + error);
  }
  PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
  where_ = std::string("PostgreSQL at ") + PQhost(conn_) + ":" + PQport(conn_) + "/" + PQdb(conn_);
}

PgSession::~PgSession() {
  PQfinish(conn_);
}

void PgSession::ensureConnected() {
  if (PQstatus(conn_) == CONNECTION_OK) return;
  // Prepared statements and open transactions end with the server's session, so neither the names
  // nor a waiting BEGIN may carry over to the new connection.
  prepared_.clear();
  deferred_.clear();
  ++connections_;
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) failConnection("reconnecting");
}

bool PgSession::broken() const {
  return PQstatus(conn_) != CONNECTION_OK;
}

void PgSession::failConnection(std::string_view action) {
  throw PgError("the quote store (" + where_ + "): " + std::string(action) +
                    " failed: " + trimmed(PQerrorMessage(conn_)),
                "", trimmed(PQerrorMessage(conn_)), where_);
}

PgResult PgSession::check(PgResult result, std::string_view action) {
  if (result && succeeded(result.get())) return result;
  if (!result) failConnection(action);
  // Both fields are null for an error that libpq raised itself; the whole message then stands in
  // and the SQLSTATE stays empty.
  const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
  const char* primary = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
  const std::string error = primary ? primary : trimmed(PQresultErrorMessage(result.get()));
  throw PgError("the quote store (" + where_ + "): " + std::string(action) + " failed: " + error,
                state ? state : "", error, where_);
}

bool PgSession::dropDeferred() {
  const bool waiting = !deferred_.empty();
  deferred_.clear();
  return waiting;
}

std::string PgSession::withDeferred(const std::string& sql) {
  if (deferred_.empty()) return sql;
  // A moved-from string has an unspecified value, so clear() is what keeps the command from being
  // sent twice.
  std::string joined = std::move(deferred_);
  deferred_.clear();
  joined += "; ";
  joined += sql;
  return joined;
}

void PgSession::sendDeferred(std::string_view action) {
  if (deferred_.empty()) return;
  const std::string sql = std::move(deferred_);
  deferred_.clear();
  check(PgResult(PQexec(conn_, sql.c_str())), action);
}

PgResult PgSession::exec(const std::string& sql, std::string_view action) {
  // Of several commands PQexec hands back the last one's result, or the first failure.
  return check(PgResult(PQexec(conn_, withDeferred(sql).c_str())), action);
}

PgResult PgSession::execParams(const std::string& sql, const PgParams& params,
                               std::string_view action) {
  // The extended protocol takes a single command per statement, so the deferred one cannot be
  // joined in front as exec() does.
  sendDeferred(action);
  return check(PgResult(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                     params.data(), nullptr, nullptr, 0)),
               action);
}

void PgSession::prepare(const std::string& name, const std::string& sql, int paramCount,
                        std::string_view action) {
  if (prepared_.count(name)) return;
  check(PgResult(PQprepare(conn_, name.c_str(), sql.c_str(), paramCount, nullptr)), action);
  // The unnamed statement is not recorded, so the next call prepares it again with its own SQL.
  if (!name.empty()) prepared_.insert(name);
}

PgResult PgSession::execPrepared(const std::string& name, const std::string& sql,
                                 const PgParams& params, std::string_view action) {
  sendDeferred(action);
  prepare(name, sql, static_cast<int>(params.size()), action);
  return check(PgResult(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                       params.data(), nullptr, nullptr, 0)),
               action);
}

void PgSession::drain() {
  while (PGresult* result = PQgetResult(conn_)) PQclear(result);
}

void PgSession::forEachRow(const std::string& name, const std::string& sql, const PgParams& params,
                           std::string_view action,
                           const std::function<void(const pg_result*)>& row) {
  sendDeferred(action);
  prepare(name, sql, static_cast<int>(params.size()), action);
  if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), params.data(),
                           nullptr, nullptr, 0))
    failConnection(action);
  PQsetSingleRowMode(conn_);
  try {
    // Each row comes as its own PGRES_SINGLE_TUPLE result, then an empty PGRES_TUPLES_OK that
    // check() passes, then null: three rows make four results. An error can still arrive after
    // some rows have gone to the callback.
    while (PgResult result{PQgetResult(conn_)}) {
      if (PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE)
        row(result.get());
      else
        check(std::move(result), action);
    }
  } catch (...) {
    drain();  // the connection takes no new command until the rest has been read
    throw;
  }
}

void PgSession::copyIn(const std::string& copySql, std::string_view data, std::string_view action) {
  // PQexec stops at the COPY's start, after the commands before it.
  PgResult start(PQexec(conn_, withDeferred(copySql).c_str()));
  if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
    check(std::move(start), action);
    throw StoreError("the quote store (" + where_ + "): " + std::string(action) +
                     " failed: the server did not start the copy");
  }
  const bool sent = PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) == 1 &&
                    PQputCopyEnd(conn_, nullptr) == 1;
  if (!sent) {
    drain();
    failConnection(action);
  }
  // The verdict on the copied data comes only now. The remaining results are read before check()
  // may throw, so that the connection can take the next command.
  PgResult end(PQgetResult(conn_));
  drain();
  check(std::move(end), action);
}

void PgSession::execQuietly(const char* sql) noexcept {
  if (PQstatus(conn_) != CONNECTION_OK) return;
  PQclear(PQexec(conn_, sql));
}

long long PgSession::affected(const PgResult& result) {
  // PQcmdTuples gives an empty text for a command that counts no rows, which reads as 0.
  return std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
}

PgTransaction::PgTransaction(PgSession& session, std::string begin) : session_(session) {
  session_.deferCommand(std::move(begin));
}

PgTransaction::~PgTransaction() {
  // A BEGIN still waiting never reached the server, so forgetting it is enough and no ROLLBACK is
  // sent.
  if (open_ && !session_.dropDeferred()) session_.execQuietly("ROLLBACK");
}

void PgTransaction::commit(const std::string& before) {
  try {
    session_.exec(before.empty() ? std::string("COMMIT") : before + "; COMMIT",
                  "committing the transaction");
  } catch (const PgError& e) {
    // While the connection lives, the failure is the server's answer: open_ stays true and the
    // destructor rolls back. Once it is lost, nothing can be rolled back from here.
    if (!session_.broken()) throw;
    open_ = false;
    throw PgCommitUncertain("the connection to the quote store (" + session_.where() +
                            ") broke while committing, so the changes may or may not have been "
                            "stored: " +
                            e.error());
  }
  open_ = false;
}

}  // namespace imq::store::detail
