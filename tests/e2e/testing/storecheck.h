#pragma once
// What the end-to-end tests check in a store after an import, and the server they run it with.

#include <map>
#include <memory>
#include <string>

#include "apps/server/testing/serverprocess.h"
#include "dataset/packetcodec.h"
#include "tests/e2e/reference.h"

namespace imq::e2e {

using StoredRows = std::map<ReferenceKey, imq::dataset::PacketRow>;

// Every row the store holds, opened directly, keyed as the reference keys them.
StoredRows storedRows(const imq::testing::TestStore& store);

// Expects the store to hold exactly the expected rows, with their texts and prices.
void expectStoreHolds(const imq::testing::TestStore& store,
                      const std::map<ReferenceKey, ReferenceRow>& expected);

// A server on the store listening on the given loopback port again (after a restart or a kill).
std::unique_ptr<imq::testing::ServerProcess> serverOnPort(const imq::testing::TestStore& store,
                                                          int port);

}  // namespace imq::e2e
