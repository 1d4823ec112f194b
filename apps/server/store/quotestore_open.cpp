/*
 * Chooses the engine from the spec's prefix: a PostgreSQL URL goes to one engine, anything else is
 * taken as a SQLite path. Opening, claiming and displaying a store all ask isPostgresUrl(), so
 * they agree on what a spec means. The table name is checked before either engine sees it.
 */
#include "apps/server/store/quotestore.h"

#include <libpq-fe.h>

#include <string_view>

#include "apps/server/store/pgquotestore.h"
#include "apps/server/store/sqliteleases.h"
#include "apps/server/store/sqlitequotestore.h"

namespace imq::store {

namespace {

bool isPostgresUrl(std::string_view spec) {
  return spec.starts_with("postgresql://") || spec.starts_with("postgres://");
}

// The name goes into SQL as a quoted identifier, so it must be plain and short: short enough
// that the history's name (with "_history") fits PostgreSQL's 63 bytes.
constexpr std::size_t kMaxTableName = 55;

void checkTableName(const std::string& table) {
  // The empty test comes first so that table[0] is read only when there is a character. At the
  // limit, 55 characters plus the 8 of "_history" make 63.
  bool plain =
      !table.empty() && table.size() <= kMaxTableName && !(table[0] >= '0' && table[0] <= '9');
  for (char c : table)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_');
  if (!plain)
    throw StoreError("the quote table name \"" + table +
                     "\" is not valid: use up to 55 ASCII letters, digits and underscores, "
                     "not starting with a digit");
}

}  // namespace

const char* importOutcomeName(ImportOutcome outcome) {
  switch (outcome) {
    case ImportOutcome::Running:
      return "running";
    case ImportOutcome::Completed:
      return "completed";
    case ImportOutcome::Stopped:
      return "stopped";
    case ImportOutcome::Failed:
      return "failed";
    case ImportOutcome::Cutoff:
      return "cutoff";
  }
  // Reached only by a value outside the enumeration, since each named outcome returns above.
  return "running";
}

std::unique_ptr<IQuoteStore> openQuoteStore(const std::string& spec) {
  return openQuoteStore(spec, "quotes");
}

std::unique_ptr<IQuoteStore> openQuoteStore(const std::string& spec, const std::string& table) {
  checkTableName(table);
  if (isPostgresUrl(spec)) return detail::openPgQuoteStore(spec, table);
  return detail::openSqliteQuoteStore(spec, table);
}

std::unique_ptr<StoreClaim> claimStoreForServer(const std::string& spec) {
  if (isPostgresUrl(spec)) return nullptr;
  return detail::claimSqliteStore(spec);
}

std::string storeDisplayName(const std::string& spec) {
  if (!isPostgresUrl(spec)) return spec;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(spec.c_str(), &error);
  if (!options) {
    // libpq allocates the message, so it is freed here. The text returned leaves out the spec,
    // which may hold a password.
    PQfreemem(error);
    return "postgresql://(a URL that does not parse)";
  }
  std::string user, host, port, dbname;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // libpq lists every option it knows, with a null value for those the URL does not set.
    if (!o->val) continue;
    const std::string_view key = o->keyword;
    if (key == "user") user = o->val;
    if (key == "host") host = o->val;
    if (key == "port") port = o->val;
    if (key == "dbname") dbname = o->val;
  }
  // The four values were copied into strings above, because this frees the memory they came from.
  PQconninfoFree(options);
  std::string name = "postgresql://";
  if (!user.empty()) name += user + "@";
  name += host;
  if (!port.empty()) name += ":" + port;
  if (!dbname.empty()) name += "/" + dbname;
  return name;
}

}  // namespace imq::store
