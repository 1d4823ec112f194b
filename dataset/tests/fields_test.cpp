// Fields: declarations, reads and writes in each type, nulls, states and browsing.

#include <gtest/gtest.h>

#include <cmath>

#include "dataset/clientdataset.h"
#include "dataset/tests/quotesets.h"

namespace imq::dataset {
namespace {

using testing::addMedia;
using testing::declareMedia;

// Exercises the fields of a client dataset: finding and declaring them, converting between text
// and numbers, nulls, and how Insert, Edit, Post and Cancel decide which values are read. The
// fixture leaves a new row pending, so a test can write fields at once; tests that need browse
// state or rows of their own call Cancel first. The widening tests build their own sets and check
// that a longer text leaves stored rows, logged changes and the pending row intact.
class FieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declareMedia(ds);
    ds.CreateDataSet();
    ds.Insert();
  }
  // An unknown name raises EDatabaseError here, whereas FindField returns null, so the reference
  // needs no check.
  TField& f(const char* name) { return ds.FieldByName(name); }
  TClientDataSet ds{"cdsMedia"};
};

TEST_F(FieldsTest, FieldsAreFoundByNameWithoutRegardToCase) {
  EXPECT_EQ(ds.FindField("nrreg"), &f("NRREG"));
  EXPECT_EQ(ds.FindField("NrReg")->Index(), 1);
  EXPECT_EQ(ds.FindField("NOSUCH"), nullptr);
  EXPECT_THROW(ds.FieldByName("NOSUCH"), EDatabaseError);
  EXPECT_EQ(f("CDNEGOPAPEL").Size(), 12);
  EXPECT_EQ(f("VRTOTAL").DataType(), TFieldType::ftFloat);
  EXPECT_EQ(&f("VRTOTAL").DataSet(), &ds);
}

TEST_F(FieldsTest, DeclaringNeedsAClosedSetAndSoundFields) {
  // The fixture's set is already open, which alone is reason to refuse the field.
  EXPECT_THROW(ds.AddField("EXTRA", TFieldType::ftInteger), EDatabaseError);
  TClientDataSet other;
  EXPECT_THROW(other.CreateDataSet(), EDatabaseError);  // no fields
  other.AddField("A", TFieldType::ftString, 4);
  // Names are compared without regard to case, so "a" clashes with "A".
  EXPECT_THROW(other.AddField("a", TFieldType::ftInteger), EDatabaseError);
  // 0 and 256 lie just outside the sizes allowed for a string field, 1 to 255. The refused fields
  // leave the set usable: it still opens with field A.
  EXPECT_THROW(other.AddField("B", TFieldType::ftString, 0), EDatabaseError);
  EXPECT_THROW(other.AddField("C", TFieldType::ftString, 256), EDatabaseError);
  other.CreateDataSet();
  EXPECT_THROW(other.CreateDataSet(), EDatabaseError);
}

TEST_F(FieldsTest, TextIsCutToTheFieldSize) {
  // The field holds 4 bytes, and the rest is dropped without an error. The packet readers differ
  // here: they refuse a text that is too long.
  f("DIETLBOV").SetAsString("123456");
  EXPECT_EQ(f("DIETLBOV").AsString(), "1234");
  f("CDNEGOPAPEL").SetAsString("ABCD4");
  EXPECT_EQ(f("CDNEGOPAPEL").AsString(), "ABCD4");
  f("CDNEGOPAPEL").SetAsString("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(f("CDNEGOPAPEL").AsString(), "ABCDEFGHIJKL");
  f("CDNEGOPAPEL").SetAsString("AB");  // a shorter write leaves nothing of the longer one
  EXPECT_EQ(f("CDNEGOPAPEL").AsString(), "AB");
}

TEST_F(FieldsTest, TextKeepsEveryByte) {
  // The length is passed explicitly because the text starts with a zero byte, at which a plain C
  // string would end.
  const std::string bytes("\x00\xB0\xFF\x81", 4);
  f("CDNEGOPAPEL").SetAsString(bytes);
  EXPECT_EQ(f("CDNEGOPAPEL").AsString(), bytes);
}

TEST_F(FieldsTest, NullsAndClear) {
  for (const char* name : {"CDNEGOPAPEL", "NRREG", "VRTOTAL"}) {
    // A null reads as the empty text or as zero in every type, so only IsNull tells it from a real
    // zero.
    EXPECT_TRUE(f(name).IsNull()) << name;
    EXPECT_EQ(f(name).AsString(), "") << name;
    EXPECT_EQ(f(name).AsInteger(), 0) << name;
    EXPECT_EQ(f(name).AsFloat(), 0) << name;
  }
  f("NRREG").SetAsInteger(0);
  EXPECT_FALSE(f("NRREG").IsNull());
  f("NRREG").Clear();
  EXPECT_TRUE(f("NRREG").IsNull());
  f("CDNEGOPAPEL").SetAsString("X");
  // Writing an empty text makes the field null; there is no separate empty value.
  f("CDNEGOPAPEL").SetAsString("");
  EXPECT_TRUE(f("CDNEGOPAPEL").IsNull());
  f("CDNEGOPAPEL").SetAsString("X");
  // This view has a null data pointer as well as length 0, and must act the same as "".
  f("CDNEGOPAPEL").SetAsString(std::string_view{});
  EXPECT_TRUE(f("CDNEGOPAPEL").IsNull());
  // Blanks written to a number field count as no value, not as a conversion error.
  f("VRTOTAL").SetAsString("  ");
  EXPECT_TRUE(f("VRTOTAL").IsNull());
}

TEST_F(FieldsTest, NumbersAsText) {
  f("VRTOTAL").SetAsFloat(110);
  EXPECT_EQ(f("VRTOTAL").AsString(), "110");
  f("VRTOTAL").SetAsFloat(0.1);
  EXPECT_EQ(f("VRTOTAL").AsString(), "0.1");
  f("VRTOTAL").SetAsFloat(1.0 / 3);
  // Exact equality is right here, since the text must read back as the very same double.
  EXPECT_EQ(std::stod(f("VRTOTAL").AsString()), 1.0 / 3);  // shortest text that round trips
  f("VRTOTAL").SetAsString("12.5");
  EXPECT_EQ(f("VRTOTAL").AsFloat(), 12.5);
  f("NRREG").SetAsString("-42");
  EXPECT_EQ(f("NRREG").AsInteger(), -42);
  EXPECT_EQ(f("NRREG").AsString(), "-42");
  EXPECT_EQ(f("NRREG").AsFloat(), -42.0);
  // A text field takes numbers too and stores them as their text.
  f("CDNEGOPAPEL").SetAsInteger(17);
  EXPECT_EQ(f("CDNEGOPAPEL").AsInteger(), 17);
  f("CDNEGOPAPEL").SetAsFloat(2.5);
  EXPECT_EQ(f("CDNEGOPAPEL").AsString(), "2.5");
  // Rounds to the nearest whole number; cutting off the fraction would give 2.
  f("NRREG").SetAsFloat(2.6);
  EXPECT_EQ(f("NRREG").AsInteger(), 3);
}

struct BadNumber {
  const char* field;
  const char* text;
  bool read;  // stored as text and read as a number, or written to a number field
};

void PrintTo(const BadNumber& c, std::ostream* os) { *os << c.field << " '" << c.text << "'"; }

// Builds on FieldsTest for its open set with a pending row, and adds the parameter through
// WithParamInterface.
class BadNumberTest : public FieldsTest, public ::testing::WithParamInterface<BadNumber> {};

TEST_P(BadNumberTest, RaisesAConversionError) {
  const BadNumber& c = GetParam();
  if (c.read) {
    f("CDNEGOPAPEL").SetAsString(c.text);
    // When reading, the text sits in CDNEGOPAPEL and the case's field name only chooses between
    // AsInteger and AsFloat. The std::string makes this compare characters; two char pointers
    // would compare addresses.
    if (std::string(c.field) == "NRREG")
      EXPECT_THROW(f("CDNEGOPAPEL").AsInteger(), EConvertError);
    else
      EXPECT_THROW(f("CDNEGOPAPEL").AsFloat(), EConvertError);
  } else {
    EXPECT_THROW(f(c.field).SetAsString(c.text), EConvertError);
  }
}

// The texts to be read fit in 12 bytes, so none is cut before the conversion sees it. 99999999999
// and 3000000000 are past the 32-bit maximum of 2147483647, 1e999 is past the range of a double,
// and "1,5" fails because the decimal sign is a point.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadNumberTest,
    ::testing::Values(BadNumber{"NRREG", "ABCD4", true}, BadNumber{"NRREG", "1.5", true},
                      BadNumber{"NRREG", "12a", true}, BadNumber{"NRREG", "99999999999", true},
                      BadNumber{"VRTOTAL", "1,5", true}, BadNumber{"VRTOTAL", "nan", true},
                      BadNumber{"NRREG", "x1", false}, BadNumber{"NRREG", "3000000000", false},
                      BadNumber{"VRTOTAL", "1e999", false}, BadNumber{"VRTOTAL", "--1", false}));

TEST_F(FieldsTest, ANonFiniteNumberIsRefused) {
  EXPECT_THROW(f("VRTOTAL").SetAsFloat(std::nan("")), EConvertError);
  EXPECT_THROW(f("VRTOTAL").SetAsFloat(INFINITY), EConvertError);
  // Finite, but far beyond 32 bits, so the limit for an integer field is checked apart from the
  // test for finite numbers.
  EXPECT_THROW(f("NRREG").SetAsFloat(1e20), EConvertError);
}

TEST_F(FieldsTest, WritesNeedAPendingRow) {
  // Drops the row that SetUp left pending. The set is now open but empty, so there is neither a
  // pending nor a current row.
  ds.Cancel();
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_THROW(f("NRREG").SetAsInteger(1), EDatabaseError);
  EXPECT_THROW(f("NRREG").Clear(), EDatabaseError);
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_THROW(ds.Edit(), EDatabaseError);  // no current row
  EXPECT_EQ(f("NRREG").AsInteger(), 0);     // no current row reads empty
}

TEST_F(FieldsTest, EditReadsThePendingValuesAndCancelDropsThem) {
  f("CDNEGOPAPEL").SetAsString("AAAA3");
  f("NRREG").SetAsInteger(1);
  ds.Post();
  ds.Edit();
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  // The read gives the pending value 1 and the write makes it 2; the stored row keeps 1 until
  // Post, which is why Cancel brings 1 back.
  f("NRREG").SetAsInteger(f("NRREG").AsInteger() + 1);
  EXPECT_EQ(f("NRREG").AsInteger(), 2);
  ds.Cancel();
  EXPECT_EQ(f("NRREG").AsInteger(), 1);
  ds.Edit();
  ds.Edit();  // already editing: nothing
  f("NRREG").SetAsInteger(5);
  ds.Post();
  EXPECT_EQ(f("NRREG").AsInteger(), 5);
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(FieldsTest, CancelOfAnInsertKeepsTheCurrentRow) {
  ds.Cancel();
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 1);
  ds.Insert();
  f("CDNEGOPAPEL").SetAsString("BBBB3");
  ds.Cancel();
  // The insert had moved away from AAAA3, and cancelling it makes that row current again.
  EXPECT_EQ(f("CDNEGOPAPEL").AsString(), "AAAA3");
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(FieldsTest, BrowsingGoesInTheOrderRowsWereAdded) {
  ds.Cancel();
  for (const char* c : {"CCCC3", "AAAA3", "BBBB3"}) addMedia(ds, c, "02", "01", "2004", 1, 1);
  std::vector<std::string> seen;
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(f("CDNEGOPAPEL").AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"CCCC3", "AAAA3", "BBBB3"}));
  TClientDataSet empty;
  declareMedia(empty);
  // A set that was never opened already reports its end, so a browsing loop over it does nothing.
  EXPECT_TRUE(empty.Eof());
  empty.CreateDataSet();
  empty.First();
  EXPECT_TRUE(empty.Eof());
}

// Rows hold their texts in slots as wide as the longest text written so far: a longer text
// converts every row, the change log's old images and the row being written.
struct Widening {
  const char* name;
  size_t rows;   // before the long texts come (past 65536 the slot grows with room to spare)
  bool editing;  // the long text is written into an edited row, else into a new one
};

class WideningTest : public ::testing::TestWithParam<Widening> {};

TEST_P(WideningTest, LongerTextsKeepEveryRowAndChange) {
  const Widening& c = GetParam();
  TClientDataSet ds("cdsMedia");
  declareMedia(ds);
  ds.CreateDataSet();
  const std::string_view key = testing::kQuoteKey;
  // At most 70000 rows are made, so the codes do not repeat and the longest is "C69999". Row 20
  // gets the code "C20" and the day text "03", from 1 + 20 % 9.
  auto code = [](size_t i) { return "C" + std::to_string(i % 100000); };  // up to 6 bytes
  for (size_t i = 0; i < c.rows; ++i)
    addMedia(ds, code(i), "0" + std::to_string(1 + i % 9), "1", "2004", 1, double(i));
  // Makes the added rows the base state. From here the log holds just the changes below, and
  // CancelUpdates returns to this point.
  ds.MergeChangeLog();
  // A logged modify: its old image must come through the conversions too.
  ASSERT_TRUE(ds.Locate(key, {"C1", "02", "1", "2004"}, {}));
  ds.Edit();
  ds.FieldByName("VRTOTAL").SetAsFloat(-1);
  ds.Post();

  ASSERT_TRUE(ds.Locate(key, {"C0", "01", "1", "2004"}, {}));
  if (c.editing)
    ds.Edit();
  else
    ds.Insert();
  // Written before the long text on purpose: the number must survive the conversion of the pending
  // row.
  ds.FieldByName("NRREG").SetAsInteger(7);
  ds.FieldByName("CDNEGOPAPEL").SetAsString("ABCDEFGHIJKLMN");  // cut to 12
  // Other rows hold "1" here, so a second field has to grow while the same row is pending.
  ds.FieldByName("MEETLBOV").SetAsString("12");
  ds.FieldByName("ANETLBOV").SetAsString("2005");
  ds.FieldByName("DIETLBOV").SetAsString(c.editing ? "01" : "31");
  EXPECT_EQ(ds.FieldByName("CDNEGOPAPEL").AsString(), "ABCDEFGHIJKL");
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 7);
  ds.Post();

  EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.rows + (c.editing ? 0 : 1)));
  EXPECT_TRUE(ds.Locate(key, {"abcdefghijkl", c.editing ? "01" : "31", "12", "2005"},
                        {.caseInsensitive = true}));
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 7);
  // Samples a row near the start, in the middle and at the end. Rows 0 and 1 are left out because
  // the test changes them.
  for (size_t i : {size_t(2), c.rows / 2, c.rows - 1}) {
    ASSERT_TRUE(ds.Locate(key, {code(i), "0" + std::to_string(1 + i % 9), "1", "2004"}, {})) << i;
    EXPECT_EQ(ds.FieldByName("VRTOTAL").AsFloat(), double(i)) << i;
    EXPECT_EQ(ds.FieldByName("ANETLBOV").AsString(), "2004") << i;
  }
  EXPECT_EQ(ds.Locate(key, {"C0", "01", "1", "2004"}, {}), !c.editing);  // the edit moved it
  // The modify of C1 counts as one change, and the edited or inserted row as the other.
  EXPECT_EQ(ds.ChangeCount(), 2);

  // Undoing the changes brings back the rows as they were before the long texts.
  ds.CancelUpdates();
  EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.rows));
  // Finding 1.0 again instead of -1 shows that the old image, logged when the slots were narrower,
  // was converted correctly.
  ASSERT_TRUE(ds.Locate(key, {"C1", "02", "1", "2004"}, {}));
  EXPECT_EQ(ds.FieldByName("VRTOTAL").AsFloat(), 1.0);
  ASSERT_TRUE(ds.Locate(key, {"C0", "01", "1", "2004"}, {}));
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 1);
  EXPECT_FALSE(ds.Locate(key, {"ABCDEFGHIJKL", "01", "12", "2005"}, {}));
}

// Row counts on both sides of 65536, each with a new and an edited row, so both ways of growing
// meet both kinds of pending row.
INSTANTIATE_TEST_SUITE_P(Rows, WideningTest,
                         ::testing::Values(Widening{"FewRowsNewRow", 40, false},
                                           Widening{"FewRowsEditedRow", 40, true},
                                           Widening{"ManyRowsNewRow", 70000, false},
                                           Widening{"ManyRowsEditedRow", 70000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WideningTest, APacketsTextsComeBackWhateverTheSlots) {
  TClientDataSet ds("cdsMedia");
  declareMedia(ds);
  ds.CreateDataSet();
  addMedia(ds, "A", "1", "1", "04", 1, 1);
  TClientDataSet back("copy");
  declareMedia(back);
  back.SetData(ds.Data());  // slots as narrow as the packet's texts
  back.Insert();
  back.FieldByName("CDNEGOPAPEL").SetAsString("LONGER CODE");
  back.FieldByName("ANETLBOV").SetAsString("2004");
  back.Post();
  back.First();
  // The older row must still read as its short text, with nothing of the wider slot showing.
  EXPECT_EQ(back.FieldByName("CDNEGOPAPEL").AsString(), "A");
  EXPECT_EQ(back.FieldByName("ANETLBOV").AsString(), "04");
  back.Next();
  EXPECT_EQ(back.FieldByName("CDNEGOPAPEL").AsString(), "LONGER CODE");
  EXPECT_EQ(back.FieldByName("ANETLBOV").AsString(), "2004");
  TClientDataSet again("again");
  declareMedia(again);
  // A second trip through a packet, now with short and long texts in the same field.
  again.SetData(back.Data());
  EXPECT_EQ(again.RecordCount(), 2);
  // The day and month fields of this row were never written, and an empty text in the key matches
  // such nulls.
  EXPECT_TRUE(
      again.Locate(testing::kQuoteKey, {"longer code", "", "", "2004"}, {.caseInsensitive = true}));
}

}  // namespace
}  // namespace imq::dataset
