#pragma once
// The error an imq-server started with these arguments reports when it refuses to start; a
// test failure (and an empty text) when it starts after all.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/server/testing/serverprocess.h"

namespace imq::testing {

inline std::string startFailure(std::vector<std::string> args) {
  try {
    ServerProcess server(std::move(args));
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  ADD_FAILURE() << "the server started";
  return {};
}

}  // namespace imq::testing
