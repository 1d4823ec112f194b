// The header check on the file's one pass: the header marker on a header line, every header line.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "engine/filecheck.h"
#include "engine/importmessages.h"

namespace imq::engine {
namespace {

// One scan state and whether Vd_Header must let it pass; name becomes the test's suffix.
struct HeaderCase {
  const char* name;
  quotes::FileScan::Header header;
  bool passes;
};

class HeaderCheck : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCheck, RefusesAFileWithoutTheMarkerAsNotValid) {
  TMessages msg;
  msg.SetMessages(importMessages());
  quotes::FileScan scan;
  // Only the header state is set, by hand: no file is read, so the outcome rests on that state
  // alone.
  scan.header = GetParam().header;
  if (GetParam().passes) {
    EXPECT_NO_THROW(Vd_Header(scan, msg));
    return;
  }
  try {
    Vd_Header(scan, msg);
    FAIL() << "passed";
  } catch (const EMensErro& e) {
    // The expected text comes from the same catalogue the check was given, so rewording Arq_Inv
    // does not break the test.
    EXPECT_EQ(std::string(e.what()), msg.Msg("Arq_Inv"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderCheck,
    ::testing::Values(HeaderCase{"Valid", quotes::FileScan::Header::Valid, true},
                      HeaderCase{"NoHeaderLine", quotes::FileScan::Header::Missing, false},
                      HeaderCase{"AnotherMarker", quotes::FileScan::Header::Invalid, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imq::engine
