#pragma once
// Validation and server-result helpers of the host.

#include <string_view>

#include "base/errors.h"
#include "base/olevariant.h"

namespace imq {

// True when the text is empty or holds only blanks and control characters.
IMQ_EXPORT bool EmptyString(std::string_view text);

// Reports the text to the user as an error and raises EMensErro with it. With raise false
// it only reports. The module always passes true and relies on it not returning.
IMQ_EXPORT void MensErro(std::string_view text, bool raise);

// Reads a remote call's result variant: the array [success, error text, payload].
// Returns the payload on success; on failure raises EServerResult with the server's text.
// A result of another shape raises EServerResult too. showError and helpContext are kept
// for the callers' sake; with showError false a failure returns null instead of raising.
IMQ_EXPORT OleVariant CheckResultServ(const OleVariant& result, bool showError, int helpContext);

// Builds the result variants that CheckResultServ reads (used by the application server).
OleVariant MakeResultOk(OleVariant payload = {});
OleVariant MakeResultFail(std::string_view errorText);

}  // namespace imq
