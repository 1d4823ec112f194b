/*
 * Runs each parameterised test against the engine it is given: SetUp makes a database for that
 * engine and opens a store session on it.
 */
#pragma once
// The fixture of the tests that run on both engines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/server/store/tests/storetestutil.h"

namespace imq::store::test {

inline std::string engineParamName(const ::testing::TestParamInfo<Engine>& info) {
  return engineName(info.param);
}

#define IMQ_STORE_ENGINES \
  ::testing::Values(::imq::store::test::Engine::Sqlite, ::imq::store::test::Engine::Postgres)

class StoreTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(GetParam());
    if (!db_->available()) GTEST_SKIP() << "IMQ_PG_URL not set";
    store_ = db_->open();
  }

  // Declared before store_, so that the session is destroyed first and the database is removed
  // afterwards.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<IQuoteStore> store_;
};

}  // namespace imq::store::test
