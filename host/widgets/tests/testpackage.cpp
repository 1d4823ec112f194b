// A package for the loader's tests. Its routines append lines to the file named by
// IMQ_TEST_PACKAGE_LOG; IMQ_TEST_PACKAGE_FAIL names a routine that throws instead.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "host/widgets/packageinfo.h"

namespace {

void record(const char* what) {
  const char* fail = std::getenv("IMQ_TEST_PACKAGE_FAIL");
  const char* path = std::getenv("IMQ_TEST_PACKAGE_LOG");
  if (path) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", what);
      std::fclose(f);
    }
  }
  if (fail && std::string(fail) == what) throw imq::Exception(std::string(what) + " failed");
}

void initA() {
  record("init:A");
}
void finiA() {
  record("fini:A");
}
void initOwn() {
  record("init:own");
}
void finiOwn() {
  record("fini:own");
}

const PackageUnitEntry units[] = {{initA, finiA}, {nullptr, nullptr}, {initOwn, finiOwn}};
const PackageInfoTable table = {3, units};

}  // namespace

extern "C" {
IMQ_EXPORT const PackageInfoTable* GetPackageInfoTable() {
  return &table;
}
IMQ_EXPORT void Initialize() {
  record("Initialize");
  imq::widgets::InitializePackage(&table);
}
IMQ_EXPORT void Finalize() {
  record("Finalize");
  imq::widgets::FinalizePackage(&table);
}
IMQ_EXPORT int Answer() {
  return 42;
}
}
