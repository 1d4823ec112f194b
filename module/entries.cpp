#include "module/entries.h"

#include "module/criaimpbovespa.h"
#include "screen/modulestate.h"

extern "C" {

void Imq52800Initialization() {
  imq::screen::initializeUnit();
}

void Imq52800Finalization() {}

}  // extern "C"

namespace {

// The units the module is made of, in initialization order. The screen's unit has no
// routines; the module's own unit (its state) comes last.
const PackageUnitEntry kUnits[] = {
    {nullptr, nullptr},                              // screen: TfrmImportacao
    {Imq52800Initialization, Imq52800Finalization},  // module: state and entries
};
const PackageInfoTable kPackageInfo = {static_cast<int32_t>(std::size(kUnits)), kUnits};

}  // namespace

extern "C" {

void IniProc() {
  imq::module::CriaImpBovespa();
}

void Initialize() {
  imq::widgets::InitializePackage(&kPackageInfo);
}

void Finalize() {
  imq::widgets::FinalizePackage(&kPackageInfo);
}

const PackageInfoTable* GetPackageInfoTable() {
  return &kPackageInfo;
}

// The same entries under their names qualified by the package's name.
IMQ_EXPORT void qualifiedIniProc() __asm__("Imq52800.IniProc") __attribute__((alias("IniProc")));
IMQ_EXPORT void qualifiedInitialize() __asm__("Imq52800.Initialize")
    __attribute__((alias("Initialize")));
IMQ_EXPORT void qualifiedFinalize() __asm__("Imq52800.Finalize") __attribute__((alias("Finalize")));
IMQ_EXPORT const PackageInfoTable* qualifiedGetPackageInfoTable() __asm__(
    "Imq52800.GetPackageInfoTable") __attribute__((alias("GetPackageInfoTable")));
}
