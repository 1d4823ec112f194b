// The module's side of the link against a real imq-server: the calls the period scan, the
// import run and the change posting make, with a real record set.

#include <gtest/gtest.h>

#include "apps/server/store/quotestore.h"
#include "apps/server/testing/serverprocess.h"
#include "base/consiste.h"
#include "engine/changeposting.h"
#include "protocol/rdmcontract.h"
#include "serverlink/remoterdm.h"

namespace imq::serverlink {
namespace {

using dataset::TClientDataSet;
using dataset::TFieldType;
using imq::testing::ServerProcess;
using imq::testing::TestStore;

class ServerLink : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = imq::testing::makeTestStore(TestStore::Kind::SQLite);
    process_ = std::make_unique<ServerProcess>(store_.arguments());
    net_.SetServerName(protocol::kServerObjectName);
    net_.SetHost("127.0.0.1");
    net_.SetPort(process_->port());
    net_.SetConnected(true);
    for (const auto& f : store::quoteFields())
      cds_.AddField(
          f.name,
          f.type == dataset::PacketFieldType::Float ? TFieldType::ftFloat : TFieldType::ftString,
          f.size);
  }
  void TearDown() override {
    process_.reset();
    imq::testing::dropTestStore(store_);
  }

  void clearFrom(const char* month, const char* year, const char* day) {
    OleVariant m(month), y(year), d(day);
    CheckResultServ(rdm_.SetDelDtSup(m, y, d), true, 0);
  }
  void openFromServer() { cds_.SetData(CheckResultServ(rdm_.GetOpen(), true, 0)); }
  void postQuote(const std::string& ticker, const std::string& day, double average) {
    cds_.Insert();
    cds_.FieldByName("CDNEGOPAPEL").SetAsString(ticker);
    cds_.FieldByName("NMEMIPAPEL").SetAsString("NOME \xC7\xC3O");  // 1252 bytes
    cds_.FieldByName("ANETLBOV").SetAsString("2003");
    cds_.FieldByName("MEETLBOV").SetAsString("02");
    cds_.FieldByName("DIETLBOV").SetAsString(day);
    cds_.FieldByName("BIETLBOV").SetAsString("1oBim");
    cds_.FieldByName("SEETLBOV").SetAsString("1oSem");
    cds_.FieldByName("TRETLBOV").SetAsString("1oTri");
    cds_.FieldByName("VRMEDPAPEL").SetAsFloat(average);
    cds_.FieldByName("VRULTPAPEL").SetAsFloat(average);
    cds_.Post();
  }

  TestStore store_;
  std::unique_ptr<ServerProcess> process_;
  net::TNetConnection net_{"netImpBov"};
  RemoteRdmImpBovespa rdm_{net_};
  TClientDataSet cds_{"cdsImportacao"};
};

TEST_F(ServerLink, TwoImportRunsThroughTheRecordSet) {
  clearFrom("02", "2003", "10");
  openFromServer();
  EXPECT_EQ(cds_.RecordCount(), 0);
  postQuote("PETR4", "10", 10.0);
  postQuote("VALE5", "10", 20.0);
  postQuote("PETR4", "11", 11.0);
  engine::cdsImportacaoAfterPost(cds_, rdm_, true);
  EXPECT_EQ(cds_.ChangeCount(), 0);
  cds_.Close();

  // The second run opens with what the first one stored from the cleared date on, and
  // updates an existing row instead of inserting it again.
  openFromServer();
  ASSERT_EQ(cds_.RecordCount(), 3);
  ASSERT_TRUE(
      cds_.Locate("CDNEGOPAPEL;DIETLBOV;MEETLBOV;ANETLBOV", {"petr4", "11", "02", "2003"}, {true}));
  EXPECT_EQ(cds_.FieldByName("NMEMIPAPEL").AsString(), "NOME \xC7\xC3O");
  cds_.Edit();
  cds_.FieldByName("VRMEDPAPEL").SetAsFloat(11.5);
  cds_.Post();
  engine::cdsImportacaoAfterPost(cds_, rdm_, true);
  EXPECT_EQ(store::openQuoteStore(store_.spec, store_.table)->rowCount(), 3);
}

TEST_F(ServerLink, RefusedPacketKeepsTheChangesPending) {
  clearFrom("02", "2003", "10");
  openFromServer();
  postQuote("PETR4", "10", 10.0);
  engine::cdsImportacaoAfterPost(cds_, rdm_, true);
  cds_.Close();
  // A record set that does not know the stored row inserts it again: the server refuses it.
  cds_.CreateDataSet();
  postQuote("ABCD3", "10", 1.0);
  postQuote("PETR4", "10", 10.0);
  EXPECT_THROW(engine::cdsImportacaoAfterPost(cds_, rdm_, true), EServerResult);
  EXPECT_EQ(cds_.ChangeCount(), 2);
  EXPECT_EQ(store::openQuoteStore(store_.spec, store_.table)->rowCount(), 1);
  EXPECT_TRUE(net_.Connected());
}

}  // namespace
}  // namespace imq::serverlink
