/*
 * Reads a quote store back through its own data packet and compares it with reference rows. Rows
 * are parsed and indexed by three text columns plus the uppercased ticker, then matched by key and
 * checked field by field.
 */
#include "tests/e2e/testing/storecheck.h"

#include <gtest/gtest.h>

#include <cctype>

#include "apps/server/store/quotestore.h"
#include "base/codepage.h"

namespace imq::e2e {

StoredRows storedRows(const imq::testing::TestStore& store) {
  auto session = imq::store::openQuoteStore(store.spec, store.table);
  auto packet = imq::dataset::parseDataPacket(session->dataPacketFrom("0000", "00", "00"));
  StoredRows rows;
  for (auto& row : packet.rows) {
    auto s = [&](int i) { return std::get<std::string>(row[i]); };
    std::string upper = s(0);
    // The unsigned char cast keeps toupper defined for negative chars, such as UTF-8 bytes.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the key is uppercased; the row keeps its case. On a duplicate key emplace keeps the
    // first row.
    rows.emplace(ReferenceKey{s(2), s(3), s(4), upper}, row);
  }
  return rows;
}

void expectStoreHolds(const imq::testing::TestStore& store,
                      const std::map<ReferenceKey, ReferenceRow>& expected) {
  const auto stored = storedRows(store);
  // Equal sizes plus every expected key found rule out extra keys.
  ASSERT_EQ(stored.size(), expected.size());
  for (const auto& [key, ref] : expected) {
    auto it = stored.find(key);
    ASSERT_NE(it, stored.end()) << std::get<3>(key) << " " << std::get<2>(key);
    const auto& row = it->second;
    auto s = [&](int i) { return std::get<std::string>(row[i]); };
    SCOPED_TRACE(ref.ticker + " " + ref.day + "/" + ref.month + "/" + ref.year);
    // Reference text is CP1252, so it is converted before comparing.
    EXPECT_EQ(s(0), imq::cp1252ToUtf8(ref.ticker));
    EXPECT_EQ(s(1), imq::cp1252ToUtf8(ref.name));
    EXPECT_EQ(s(5), ref.bim);
    EXPECT_EQ(s(6), ref.sem);
    EXPECT_EQ(s(7), ref.tri);
    EXPECT_DOUBLE_EQ(std::get<double>(row[8]), ref.mean());
    EXPECT_DOUBLE_EQ(std::get<double>(row[9]), ref.last);
  }
}

std::unique_ptr<imq::testing::ServerProcess> serverOnPort(const imq::testing::TestStore& store,
                                                          int port) {
  auto args = store.arguments();
  args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
  return std::make_unique<imq::testing::ServerProcess>(args);
}

}  // namespace imq::e2e
