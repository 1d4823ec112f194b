// A change packet is applied all or nothing; the failure names the change that failed.

#include <functional>
#include <limits>
#include <map>
#include <tuple>

#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

using ::testing::HasSubstr;

// The day differs from that of fresh(), so rows of the two kinds never share a key, whatever their
// numbers.
Quote stored(int i) {
  return quote("S" + std::to_string(i), "2004", "01", "02", i);
}
Quote fresh(int i) {
  return quote("N" + std::to_string(i), "2004", "01", "05", i);
}
// Leaves ticker and date alone, so a modify to the result keeps its key. The quote must hold an
// average, since it is dereferenced here.
Quote changed(Quote q) {
  q.average = *q.average + 100;
  return q;
}

// The store holds stored(0) .. stored(kStored - 1) before each case.
constexpr int kStored = 200;

// The changes are a function, so each pass of the test builds its packet anew. The message is
// compared in full and also decides which error code is expected.
struct FailureCase {
  const char* name;
  std::function<Changes()> changes;
  const char* message;
};
// GoogleTest finds this by overload when it prints a parameter, and so shows the case's name.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

// The number in each message is the position of the failing change in the whole packet, counted
// from 1, however long the run of like changes before it.
const FailureCase kFailures[] = {
    {"DuplicateInsertOfStoredRowThird",
     [] {
       // The key ignores the case of the ticker, so s0 collides with the stored S0, while the
       // message repeats the spelling that was sent. The two changes before it are good and have
       // to be undone.
       return Changes()
           .insert(fresh(1))
           .modify(stored(1), changed(stored(1)))
           .insert(quote("s0", "2004", "01", "02"));
     },
     "change 3: insert of s0 02/01/2004: a quote for that ticker and day is already stored"},
    {"DuplicateInsertWithinThePacket",
     [] {
       // N1 is not in the store beforehand: the third change collides only with the first one of
       // its own packet.
       return Changes().insert(fresh(1)).insert(fresh(2)).insert(quote("n1", "2004", "01", "05"));
     },
     "change 3: insert of n1 05/01/2004: a quote for that ticker and day is already stored"},
    {"ModifyOfMissingKey",
     [] { return Changes().insert(fresh(1)).insert(fresh(2)).modify(fresh(9), changed(fresh(9))); },
     "change 3: modify of N9 05/01/2004: no quote for that ticker and day is stored"},
    {"DeleteOfMissingKey",
     [] {
       // The first change has already taken S1 out, and the third writes the month as 1 instead of
       // 01. The message shows the month as it was sent.
       return Changes().remove(stored(1)).remove(stored(2)).remove(quote("S1", "2004", "1", "02"));
     },
     "change 3: delete of S1 02/1/2004: no quote for that ticker and day is stored"},
    {"DeleteTwiceInALongRun",
     [] {
       Changes c;
       // These are changes 1 to 10, so the second delete of S3 is change 11. The delete of S11
       // after it is good by itself but must not take effect either.
       for (int i = 0; i < 10; ++i) c.remove(stored(i));
       return c.remove(stored(3)).remove(stored(11));
     },
     "change 11: delete of S3 02/01/2004: no quote for that ticker and day is stored"},
    {"ModifyOntoAnotherStoredKey",
     [] { return Changes().insert(fresh(1)).modify(stored(1), stored(2)); },
     "change 2: modify of S1 02/01/2004 to S2 02/01/2004: a quote for that ticker and day is "
     "already stored"},
    {"DuplicateDeepInALongInsertRun",
     [] {
       Changes c;
       // 149 good inserts put the duplicate S7 at position 150, with 151 more good ones behind it.
       for (int i = 0; i < 149; ++i) c.insert(fresh(i));
       c.insert(stored(7));
       for (int i = 149; i < 300; ++i) c.insert(fresh(i));
       return c;
     },
     "change 150: insert of S7 02/01/2004: a quote for that ticker and day is already stored"},
    {"DuplicateWithinTheSameStretchOfALongInsertRun",
     [] {
       Changes c;
       // n60 repeats the key of fresh(60), which is change 61. The failure has to name the later
       // of the two, change 121.
       for (int i = 0; i < 120; ++i) c.insert(fresh(i));
       return c.insert(quote("n60", "2004", "01", "05"));
     },
     "change 121: insert of n60 05/01/2004: a quote for that ticker and day is already stored"},
    {"MissingKeyDeepInALongModifyRun",
     [] {
       Changes c;
       // Rows 0 to 58 make changes 1 to 59, so the missing N1 is change 60, with 91 good
       // modifications following.
       for (int i = 0; i < 59; ++i) c.modify(stored(i), changed(stored(i)));
       c.modify(fresh(1), changed(fresh(1)));
       for (int i = 59; i < 150; ++i) c.modify(stored(i), changed(stored(i)));
       return c;
     },
     "change 60: modify of N1 05/01/2004: no quote for that ticker and day is stored"},
    {"MissingKeyDeepInALongDeleteRun",
     [] {
       Changes c;
       // Here the missing key comes last: 100 deletes that would succeed precede change 101, and
       // all of them have to be undone.
       for (int i = 0; i < 100; ++i) c.remove(stored(i));
       c.remove(fresh(5));
       return c;
     },
     "change 101: delete of N5 05/01/2004: no quote for that ticker and day is stored"},
};

// Runs each failure case on each engine, starting from a store filled with the kStored rows.
class AllOrNothingTest : public ::testing::TestWithParam<std::tuple<Engine, FailureCase>> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(std::get<0>(GetParam()));
    // A skip in SetUp also keeps the test body from running, so the body may rely on store_ being
    // set.
    if (!db_->available()) GTEST_SKIP() << "IMQ_PG_URL not set";
    store_ = db_->open();
    Changes c;
    for (int i = 0; i < kStored; ++i) c.insert(stored(i));
    store_->applyChanges(c.packet());
  }

  // Declared before store_, so that it is destroyed after it: the store goes first, then the
  // database it was opened from.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<IQuoteStore> store_;
};

TEST_P(AllOrNothingTest, FailingPacketLeavesTheStoreUnchanged) {
  const FailureCase& c = std::get<1>(GetParam());
  const auto before = readFrom(*store_);
  // Counts the rows this test has inserted itself. Both readers work on the same store, so the
  // second pass starts with one row more than the first.
  int added = 0;
  for (Reader reader : {Reader::Packet, Reader::Wire}) {
    SCOPED_TRACE(readerName(reader));
    try {
      apply(*store_, c.changes().packet(), reader);
      // FAIL returns from the test, so a packet that is wrongly applied also ends the loop before
      // the other reader is tried.
      FAIL() << "the packet was applied";
    } catch (const StoreError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      // The expected code follows from the wording of the message: collisions say "already
      // stored", and the remaining cases are about missing keys. A case with a third kind of
      // failure would need its own code here.
      EXPECT_EQ(e.code(), std::string(c.message).find("already stored") != std::string::npos
                              ? "quote-exists"
                              : "quote-missing");
    }
    // 200 rows on the first pass, 201 on the second.
    EXPECT_EQ(readFrom(*store_).size(), before.size() + added);

    // The session goes on working after the failure.
    apply(*store_, Changes().insert(fresh(1000 + added)).packet(), reader);
    // The increment belongs to the check: after fresh(1000) the store holds 201 rows, after
    // fresh(1001) it holds 202. Using added in the ticker keeps the second insert from colliding
    // with the first.
    EXPECT_EQ(store_->rowCount(), kStored + ++added);
  }
}

INSTANTIATE_TEST_SUITE_P(Store, AllOrNothingTest,
                         ::testing::Combine(IMQ_STORE_ENGINES, ::testing::ValuesIn(kFailures)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, FailureCase>>& info) {
                           // GoogleTest wants these names unique and made of letters, digits and
                           // underscores, which is why the case names are written without spaces.
                           return engineName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Packets whose rows are not quote rows are refused before the database is touched.
struct MalformedCase {
  const char* name;
  std::function<dataset::ChangePacket()> packet;
  // Only the beginning of the error text is compared, so a message may stop where the detail
  // starts, as those ending in an open parenthesis do.
  const char* message;
  const char* code = "";  // of the client's refusal; none for a field list that is not the quotes'
};
void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << c.name;
}

// Edits the second of two inserts, hence "change 2" in the messages. The first row stays good, so
// a packet applied halfway would leave one row behind.
dataset::ChangePacket withRow(const std::function<void(dataset::PacketRow&)>& edit) {
  auto packet = Changes().insert(fresh(1)).insert(fresh(2)).packet();
  edit(packet.changes[1].newValues);
  return packet;
}

// The row indexes follow the packet's field order: 0 is CDNEGOPAPEL, 1 NMEMIPAPEL, 4 DIETLBOV, 5
// BIETLBOV, 8 VRMEDPAPEL and 9 VRULTPAPEL.
const MalformedCase kMalformed[] = {
    {"NullTicker", [] { return withRow([](auto& r) { r[0] = std::monostate{}; }); },
     "change 2 (insert): the new CDNEGOPAPEL is null; a quote needs its ticker code and date",
     "change-value"},
    {"NullDay", [] { return withRow([](auto& r) { r[4] = std::monostate{}; }); },
     "change 2 (insert): the new DIETLBOV is null; a quote needs its ticker code and date",
     "change-value"},
    {"NumberInTextField", [] { return withRow([](auto& r) { r[1] = 1.5; }); },
     "change 2 (insert): the new NMEMIPAPEL is not a text", "change-value"},
    {"TextInNumberField", [] { return withRow([](auto& r) { r[8] = std::string("1.5"); }); },
     "change 2 (insert): the new VRMEDPAPEL is not a number", "change-value"},
    {"ShortRow", [] { return withRow([](auto& r) { r.pop_back(); }); },
     "change 2 (insert): its new values are 9, the packet has 10 fields", "change-malformed"},
    {"NulInText", [] { return withRow([](auto& r) { r[1] = std::string("A\0B", 3); }); },
     "change 2 (insert): the new NMEMIPAPEL contains a NUL character", "change-value"},
    // The data packets declare these sizes: a longer text could be stored but never sent.
    {"TickerLongerThanItsField",
     [] { return withRow([](auto& r) { r[0] = std::string("ABCDEFGHIJKLM"); }); },
     "change 2 (insert): the new CDNEGOPAPEL is longer than 12 bytes", "text-too-long"},
    {"LabelLongerThanItsFieldIn1252",
     [] {
       // The degree sign takes two bytes in UTF-8 but one in code page 1252, so the text is 8
       // bytes here and 7 when converted, still one more than the field's 6.
       return withRow([](auto& r) {
         // The literal is split because B is a hexadecimal digit: written in one piece, the escape
         // would run on and take it in.
         r[5] = std::string(
             "1\xC2\xB0"
             "Bimes");
       });
     },
     "change 2 (insert): the new BIETLBOV is longer than 6 bytes", "text-too-long"},
    {"TextOutside1252", [] { return withRow([](auto& r) { r[1] = std::string("\xE4\xB8\xAD"); }); },
     "change 2 (insert): the new NMEMIPAPEL is not code page 1252 text (", "text-not-1252"},
    // U+0080 has the two-byte form of the Latin-1 letters but no byte in code page 1252.
    {"ControlCharacterOutside1252",
     [] { return withRow([](auto& r) { r[1] = std::string("A\xC2\x80"); }); },
     "change 2 (insert): the new NMEMIPAPEL is not code page 1252 text (", "text-not-1252"},
    {"TruncatedUtf8", [] { return withRow([](auto& r) { r[1] = std::string("A\xC3"); }); },
     "change 2 (insert): the new NMEMIPAPEL is not code page 1252 text (", "text-not-1252"},
    {"InfinitePrice",
     [] { return withRow([](auto& r) { r[9] = std::numeric_limits<double>::infinity(); }); },
     "change 2 (insert): the new VRULTPAPEL is not a finite number", "change-value"},
    // What the file's checks refuse, the wire does not store either.
    {"PriceBeyondTheBound", [] { return withRow([](auto& r) { r[8] = 1.0000001e298; }); },
     "change 2 (insert): the new VRMEDPAPEL is outside the range of a price", "change-value"},
    {"NegativePriceBeyondTheBound", [] { return withRow([](auto& r) { r[9] = -2e298; }); },
     "change 2 (insert): the new VRULTPAPEL is outside the range of a price", "change-value"},
    {"MissingField",
     [] {
       // The value goes along with its field, so the row still fits the field list and the absent
       // field is the only thing wrong.
       auto packet = Changes().insert(fresh(1)).packet();
       packet.fields.pop_back();
       packet.changes[0].newValues.pop_back();
       return packet;
     },
     "the change packet has no field VRULTPAPEL"},
    {"UnknownField",
     [] {
       auto packet = Changes().insert(fresh(1)).packet();
       // The extra value keeps the row as long as the field list, which leaves the unknown name as
       // the reason for the refusal.
       packet.fields.push_back({"NRREG", dataset::PacketFieldType::Integer, 0});
       packet.changes[0].newValues.push_back(int32_t{1});
       return packet;
     },
     "the change packet's field NRREG is not a field of a quote"},
    {"FieldOfWrongType",
     [] {
       auto packet = Changes().insert(fresh(1)).packet();
       // Only the declaration changes; the row still holds a number. The refusal therefore
       // concerns the field list and names no change.
       packet.fields[9].type = dataset::PacketFieldType::String;
       return packet;
     },
     "the change packet's field VRULTPAPEL should be a float"},
};

class MalformedPacketTest : public ::testing::TestWithParam<std::tuple<Engine, MalformedCase>> {};

TEST_P(MalformedPacketTest, IsRefusedWithItsReason) {
  TestDatabase db(std::get<0>(GetParam()));
  if (!db.available()) GTEST_SKIP() << "IMQ_PG_URL not set";
  auto store = db.open();
  const MalformedCase& c = std::get<1>(GetParam());
  try {
    store->applyChanges(c.packet());
    FAIL() << "the packet was applied";
  } catch (const StoreError& e) {
    EXPECT_THAT(std::string(e.what()), ::testing::StartsWith(c.message));
    // For the field list cases the code is the empty default, so this also checks that such a
    // refusal carries none.
    EXPECT_EQ(e.code(), c.code);
  }
  // The count also covers the good first insert of the packet, which must not have been stored on
  // its own.
  EXPECT_EQ(store->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Store, MalformedPacketTest,
    ::testing::Combine(IMQ_STORE_ENGINES, ::testing::ValuesIn(kMalformed)),
    [](const ::testing::TestParamInfo<std::tuple<Engine, MalformedCase>>& info) {
      return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// What the server's reader leaves to the store (see FlatChangePacket) is refused the same way
// when the packet comes off the wire.
const MalformedCase kMalformedOnTheWire[] = {
    {"NullTicker", [] { return withRow([](auto& r) { r[0] = std::monostate{}; }); },
     "change 2 (insert): the new CDNEGOPAPEL is null; a quote needs its ticker code and date"},
    {"NullYearOfAnOldRow",
     [] {
       // The packet deletes the row it has just inserted. Index 2 is the year, and the null is put
       // into the old values, which have to identify the row.
       auto packet = Changes().insert(fresh(1)).remove(fresh(1)).packet();
       packet.changes[1].oldValues[2] = std::monostate{};
       return packet;
     },
     "change 2 (delete): the old ANETLBOV is null; a quote needs its ticker code and date"},
    {"NulInText", [] { return withRow([](auto& r) { r[1] = std::string("A\0B", 3); }); },
     "change 2 (insert): the new NMEMIPAPEL contains a NUL character"},
    {"PriceBeyondTheBound", [] { return withRow([](auto& r) { r[9] = 1e299; }); },
     "change 2 (insert): the new VRULTPAPEL is outside the range of a price"},
    {"NulInAKeyOfAnOldRow",
     [] {
       auto packet = Changes().insert(fresh(1)).remove(fresh(1)).packet();
       // The length is passed explicitly because the constructor would otherwise stop at the NUL
       // and yield a plain "N".
       packet.changes[1].oldValues[0] = std::string("N\0", 2);
       return packet;
     },
     "change 2 (delete): the old CDNEGOPAPEL contains a NUL character"},
    // The reader holds texts to the sizes the packet declares: a wider declaration leaves the
    // table's own to the store.
    {"TickerLongerThanTheTablesField",
     [] {
       // The ticker has 13 letters. Declaring 20 gets it past the reader, so the refusal has to
       // come from the table's limit of 12.
       auto packet = withRow([](auto& r) { r[0] = std::string("ABCDEFGHIJKLM"); });
       packet.fields[0].size = 20;
       return packet;
     },
     "change 2 (insert): the new CDNEGOPAPEL is longer than 12 bytes"},
    {"MissingField",
     [] {
       auto packet = Changes().insert(fresh(1)).packet();
       packet.fields.pop_back();
       packet.changes[0].newValues.pop_back();
       return packet;
     },
     "the change packet has no field VRULTPAPEL"},
};

class MalformedOnTheWireTest : public ::testing::TestWithParam<std::tuple<Engine, MalformedCase>> {
};

// Compares the message but not the code, which the cases of this table leave at its default.
TEST_P(MalformedOnTheWireTest, IsRefusedWithItsReason) {
  TestDatabase db(std::get<0>(GetParam()));
  if (!db.available()) GTEST_SKIP() << "IMQ_PG_URL not set";
  auto store = db.open();
  const MalformedCase& c = std::get<1>(GetParam());
  try {
    // The packet takes the wire path, yet the failure still has to arrive as a StoreError; an
    // exception of another type would fail the test.
    apply(*store, c.packet(), Reader::Wire);
    FAIL() << "the packet was applied";
  } catch (const StoreError& e) {
    EXPECT_THAT(std::string(e.what()), ::testing::StartsWith(c.message));
  }
  EXPECT_EQ(store->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Store, MalformedOnTheWireTest,
    ::testing::Combine(IMQ_STORE_ENGINES, ::testing::ValuesIn(kMalformedOnTheWire)),
    [](const ::testing::TestParamInfo<std::tuple<Engine, MalformedCase>>& info) {
      return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// The bound itself is a price a file may hold.
TEST_P(StoreTest, PricesAtTheBoundAreStored) {
  // One row sits at the bound with both signs, beside the untouched first one, hence two rows. The
  // bound is inclusive: 1e298 is stored, while 1.0000001e298 is refused above.
  auto packet = withRow([](auto& r) {
    r[8] = 1e298;
    r[9] = -1e298;
  });
  apply(*store_, packet, Reader::Wire);
  EXPECT_EQ(store_->rowCount(), 2);
}

TEST_P(StoreTest, FieldsMayComeInAnyOrder) {
  auto packet = Changes().insert(fresh(1)).packet();
  // Fields and values are swapped alike, so each value stays under its own field. The ticker and
  // VRULTPAPEL trade places, and the row is read back intact only if the store finds fields by
  // name, not position.
  std::swap(packet.fields[0], packet.fields[9]);
  std::swap(packet.changes[0].newValues[0], packet.changes[0].newValues[9]);
  store_->applyChanges(packet);
  EXPECT_EQ(readFrom(*store_), std::vector<Quote>{fresh(1)});
}

// Thousands of changes in 1000-change packets, with every kind of change mixed in, against
// a model of what the store should hold; as they are and as the server reads them.
class LargePacketsTest : public ::testing::TestWithParam<std::tuple<Engine, Reader>> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(std::get<0>(GetParam()));
    if (!db_->available()) GTEST_SKIP() << "IMQ_PG_URL not set";
    store_ = db_->open();
  }
  // Sends the packet through the reader that the test parameter selects, so the test body is the
  // same for both.
  void applyChanges(const dataset::ChangePacket& packet) {
    apply(*store_, packet, std::get<1>(GetParam()));
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<IQuoteStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Store, LargePacketsTest,
                         ::testing::Combine(IMQ_STORE_ENGINES,
                                            ::testing::Values(Reader::Packet, Reader::Wire)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, Reader>>& info) {
                           return engineName(std::get<0>(info.param)) + "_" +
                                  readerName(std::get<1>(info.param));
                         });

// Each change is made to the store and to the model side by side, and the two are compared at the
// end.
TEST_P(LargePacketsTest, MatchAModel) {
  std::map<std::string, Quote> model;  // by date and upper-case ticker
  // Year, month and day have fixed widths and come first, so the text order of the keys is date
  // order, then ticker order. The tickers used here are upper-case already.
  auto key = [](const Quote& q) { return q.year + q.month + q.day + q.ticker; };
  auto day = [](int i) { return std::string(i < 10 ? "0" : "") + std::to_string(i); };
  // Adding 1000 keeps the tickers at four digits, TK1000 to TK1999, so that they sort as text in
  // the order of t.
  auto row = [&](int d, int t) {
    return quote("TK" + std::to_string(1000 + t), "2004", "03", day(d), d * 1000 + t);
  };

  for (int d = 1; d <= 3; ++d) {
    Changes c;
    for (int t = 0; t < 1000; ++t) {
      c.insert(row(d, t));
      model[key(row(d, t))] = row(d, t);
    }
    applyChanges(c.packet());
  }
  // One packet of exactly 1000 changes: 600 modifications, 300 deletions, 1 move and 99 inserts.
  // Each part touches a different day, so none depends on another.
  Changes mixed;
  for (int t = 0; t < 600; ++t) {  // modifications keeping the key
    Quote q = changed(row(1, t));
    mixed.modify(row(1, t), q);
    model[key(q)] = q;
  }
  for (int t = 0; t < 300; ++t) {  // deletions
    mixed.remove(row(2, t));
    model.erase(key(row(2, t)));
  }
  // TK1005 goes from day 03 to day 09. In the model that is an erase and an insert, and the row
  // ends up last, behind those of day 04.
  Quote moved = row(3, 5);
  moved.day = "09";
  mixed.modify(row(3, 5), moved);  // a modification moving its row
  model.erase(key(row(3, 5)));
  model[key(moved)] = moved;
  for (int t = 0; t < 99; ++t) {  // and new rows
    mixed.insert(row(4, t));
    model[key(row(4, t))] = row(4, t);
  }
  applyChanges(mixed.packet());

  std::vector<Quote> expected;
  // The map yields its quotes in key order, so the comparison below checks the order of reading as
  // well as the contents.
  for (const auto& [k, q] : model) expected.push_back(q);
  // 3000 rows less 300 deleted plus 99 new ones make 2799; the moved row does not alter the count.
  EXPECT_EQ(store_->rowCount(), static_cast<long long>(expected.size()));
  EXPECT_EQ(readFrom(*store_), expected);
}

}  // namespace
}  // namespace imq::store::test
