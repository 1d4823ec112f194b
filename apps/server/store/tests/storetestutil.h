#pragma once
// Helpers of the store tests: quotes as plain values, change packets built from them, and a
// store opened afresh on SQLite (a temporary file) or PostgreSQL (IMQ_PG_URL, a table of its
// own per test).

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apps/server/store/quotestore.h"

namespace imq::store::test {

struct Quote {
  std::string ticker, name, year, month, day, bimester, semester, trimester;
  std::optional<double> average, last;
  bool operator==(const Quote&) const = default;
};

// A quote with plausible values for the other fields.
Quote quote(const std::string& ticker, const std::string& year, const std::string& month,
            const std::string& day, double average = 10.0);
dataset::PacketRow rowOf(const Quote& q);
std::string describe(const Quote& q);

class Changes {
 public:
  Changes& insert(const Quote& q);
  Changes& modify(const Quote& before, const Quote& after);
  Changes& remove(const Quote& q);
  const dataset::ChangePacket& packet() const { return packet_; }
  std::size_t size() const { return packet_.changes.size(); }

 private:
  dataset::ChangePacket packet_{quoteFields(), {}};
};

// How a test hands a packet to the store: as it is, or as the server reads one off the wire
// (written as JSON and read back as a FlatChangePacket).
enum class Reader { Packet, Wire };
std::string readerName(Reader reader);
void apply(IQuoteStore& store, const dataset::ChangePacket& packet, Reader reader,
           ImportId import = kNoImport);

// Every stored quote dated on or after the date, read through dataPacketFrom, in its order.
std::vector<Quote> readFrom(IQuoteStore& store, const std::string& year = "",
                            const std::string& month = "", const std::string& day = "");

enum class Engine { Sqlite, Postgres };
std::string engineName(Engine engine);
inline void PrintTo(Engine engine, std::ostream* os) {
  *os << engineName(engine);
}

// One database for one test: a fresh SQLite file in a temporary folder, or a fresh table in
// the PostgreSQL database of IMQ_PG_URL (dropped at the end).
class TestDatabase {
 public:
  explicit TestDatabase(Engine engine);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // False when the engine cannot be tested here (PostgreSQL without IMQ_PG_URL).
  bool available() const { return available_; }
  // A new session on the test's database.
  std::unique_ptr<IQuoteStore> open() const;
  Engine engine() const { return engine_; }
  const std::string& spec() const { return spec_; }
  const std::string& folder() const { return folder_; }
  const std::string& table() const { return table_; }
  // Runs sql on a connection of its own, past the store; false when it fails.
  bool exec(const std::string& sql) const;
  // The database's plan for sql, one line per step (EXPLAIN QUERY PLAN's details; EXPLAIN, after
  // the table's statistics are brought up to date).
  std::string planOf(const std::string& sql) const;
  // PostgreSQL: ends, from the server's side, every session whose last statement used the
  // test's table. Returns how many.
  int terminateSessions() const;

 private:
  Engine engine_;
  bool available_ = true;
  std::string spec_;
  std::string table_;
  std::string folder_;
};

}  // namespace imq::store::test
