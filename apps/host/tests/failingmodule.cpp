// A stand-in for the screen module whose IniProc fails, for the host's error handling.
#include "base/errors.h"
#include "host/widgets/packageinfo.h"

namespace {
const PackageInfoTable table = {0, nullptr};
}

extern "C" {
IMQ_EXPORT const PackageInfoTable* GetPackageInfoTable() {
  return &table;
}
IMQ_EXPORT void Initialize() {}
IMQ_EXPORT void Finalize() {}
IMQ_EXPORT void IniProc() {
  throw imq::EServerResult("Tela indispon\xEDvel");
}
}
