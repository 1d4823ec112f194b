#pragma once
// Opens the module's one import screen: creates it on the first call since the module was
// loaded (or since the screen was destroyed), then shows it in the normal window state.
// Exported from the module under its name qualified by the package's name,
// "Imq52800.CriaImpBovespa".

#include "base/errors.h"

namespace imq::module {

// Creation failures pass on; the screen then counts as not created, so the next call tries
// afresh. The hourglass cursor is on while it works and off again on every path.
IMQ_EXPORT void CriaImpBovespa() __asm__("Imq52800.CriaImpBovespa");

}  // namespace imq::module
