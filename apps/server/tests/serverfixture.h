#pragma once
// A real imq-server on a free loopback port with a store of the test's own, once per store
// kind: SQLite always, PostgreSQL when IMQ_PG_URL names a database.

#include <gtest/gtest.h>

#include <memory>

#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/store/quotestore.h"
#include "apps/server/testing/serverprocess.h"
#include "host/net/netconnection.h"
#include "protocol/rdmcontract.h"

namespace imq::testing {

class ServerTest : public ::testing::TestWithParam<TestStore::Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == TestStore::Kind::PostgreSQL && !std::getenv("IMQ_PG_URL"))
      GTEST_SKIP() << "IMQ_PG_URL not set";
    store_ = makeTestStore(GetParam());
    startServer();
  }
  void TearDown() override {
    server_.reset();
    dropTestStore(store_);
  }

  // The one server (a SQLite store is served by one at a time).
  void startServer(std::vector<std::string> extra = {}) {
    server_.reset();
    auto args = store_.arguments();
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<ServerProcess>(args);
  }

  std::unique_ptr<net::TNetConnection> connect(
      const std::string& serverName = protocol::kServerObjectName) {
    auto net = std::make_unique<net::TNetConnection>();
    net->SetHost("127.0.0.1");
    net->SetPort(server_->port());
    net->SetServerName(serverName);
    net->SetCallTimeout(std::chrono::seconds(60));
    net->SetConnected(true);
    return net;
  }

  // A session of the test's own on the server's store, to look at what the server stored.
  std::unique_ptr<store::IQuoteStore> openStore() {
    return store::openQuoteStore(store_.spec, store_.table);
  }
  std::vector<dataset::PacketRow> storedRows() {
    return dataset::parseDataPacket(openStore()->dataPacketFrom("", "", "")).rows;
  }

  TestStore store_;
  std::unique_ptr<ServerProcess> server_;
};

inline std::string storeKindName(const ::testing::TestParamInfo<TestStore::Kind>& info) {
  return info.param == TestStore::Kind::SQLite ? "SQLite" : "PostgreSQL";
}

#define IMQ_INSTANTIATE_OVER_STORES(Suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Stores, Suite,                                                  \
                           ::testing::Values(::imq::testing::TestStore::Kind::SQLite,      \
                                             ::imq::testing::TestStore::Kind::PostgreSQL), \
                           ::imq::testing::storeKindName)

}  // namespace imq::testing
