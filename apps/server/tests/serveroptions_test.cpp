#include "apps/server/core/serveroptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace imq::appserver {
namespace {

TEST(ServerOptions, Defaults) {
  ServerOptions o = parseServerOptions({});
  EXPECT_EQ(o.address, QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(o.port, 52800);
  EXPECT_EQ(o.store, "");
  EXPECT_EQ(o.table, "quotes");
  EXPECT_EQ(o.maxFrameSize, 64u << 20);
}

TEST(ServerOptions, ReadsEveryOption) {
  ServerOptions o = parseServerOptions({"--listen", "0.0.0.0:0", "--db", "postgresql://u@h/db",
                                        "--max-frame=4096", "--table", "t1"});
  EXPECT_EQ(o.address, QHostAddress("0.0.0.0"));
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.store, "postgresql://u@h/db");
  EXPECT_EQ(o.maxFrameSize, 4096u);
  EXPECT_EQ(o.table, "t1");
  EXPECT_EQ(parseServerOptions({"--listen", "[::1]:5999"}).address, QHostAddress("::1"));
  EXPECT_EQ(parseServerOptions({"--listen", "localhost:1"}).address,
            QHostAddress(QHostAddress::LocalHost));
}

class ServerOptionsBad : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(ServerOptionsBad, AreRefusedWithAText) {
  QStringList args;
  for (const char* a : GetParam()) args << a;
  try {
    parseServerOptions(args);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerOptionsBad,
                         ::testing::Values(std::vector<const char*>{"--listen"},
                                           std::vector<const char*>{"--listen", "127.0.0.1"},
                                           std::vector<const char*>{"--listen", "127.0.0.1:65536"},
                                           std::vector<const char*>{"--listen", "127.0.0.1:-1"},
                                           std::vector<const char*>{"--listen", "example.org:80"},
                                           std::vector<const char*>{"--max-frame", "12"},
                                           std::vector<const char*>{"--max-frame", "4294967296"},
                                           std::vector<const char*>{"--max-frame", "lots"},
                                           std::vector<const char*>{"--db", ""},
                                           std::vector<const char*>{"--db", "/tmp"},
                                           std::vector<const char*>{"--port", "1"}));

}  // namespace
}  // namespace imq::appserver
