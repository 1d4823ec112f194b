// The text forms of values sent to PostgreSQL as COPY data and array parameters.

#include "apps/server/store/pgtext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>

namespace imq::store::detail {
namespace {

TEST(PgTextTest, CopyTextEscapesItsSeparators) {
  std::string out;
  const std::string text = "a\\b\tc\nd\re\xC2\xB0";
  appendCopyText(out, &text);
  EXPECT_EQ(out, "a\\\\b\\tc\\nd\\re\xC2\xB0");
  out.clear();
  appendCopyText(out, nullptr);
  appendCopyNumber(out, std::nullopt);
  EXPECT_EQ(out, "\\N\\N");
}

TEST(PgTextTest, ArrayLiteralQuotesEveryText) {
  ArrayLiteral array;
  const std::string a = "x\"y\\z", empty, null = "NULL", braces = "{,}";
  array.addText(&a);
  array.addText(nullptr);
  array.addText(&empty);
  array.addText(&null);
  array.addText(&braces);
  EXPECT_EQ(array.finish(), "{\"x\\\"y\\\\z\",NULL,\"\",\"NULL\",\"{,}\"}");
  ArrayLiteral numbers;
  numbers.addNumber(1.5);
  numbers.addNumber(std::nullopt);
  EXPECT_EQ(numbers.finish(), "{1.5,NULL}");
  EXPECT_EQ(ArrayLiteral().finish(), "{}");
}

TEST(PgTextTest, NumbersReadBackExactly) {
  for (double v : {0.1, 1.0 / 3, 123456789.12345679, 1e-300, -0.0, 5e-324,
                   std::numeric_limits<double>::max()}) {
    std::string out;
    appendNumber(out, v);
    double back = 0;
    std::from_chars(out.data(), out.data() + out.size(), back);
    EXPECT_EQ(back, v) << out;
  }
}

}  // namespace
}  // namespace imq::store::detail
