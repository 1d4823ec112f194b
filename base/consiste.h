#pragma once
// Validation and server-result helpers of the host.

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/olevariant.h"

namespace imq {

// True when the text is empty or holds only blanks and control characters.
IMQ_EXPORT bool EmptyString(std::string_view text);

// Reports the text to the user as an error and raises EMensErro with it. With raise false
// it only reports. The module always passes true and relies on it not returning.
IMQ_EXPORT void MensErro(std::string_view text, bool raise);

// Reads a remote call's result variant: the array [success, error text, payload] on success,
// [success, error text, refusal] on failure (base/refusals.h: null or [code, values...]).
// Returns the payload on success; on failure raises EServerResult with the code and values of
// a coded refusal, whose text is the client's own for the code in the user's language (one
// that says the refusal is not known here when the code is unknown or its values do not fit:
// the server's text goes to the debug log), or the server's text as sent when there is no code
// (a server older than the codes). A result of another
// shape raises EServerResult too. showError and helpContext are kept for the callers' sake;
// with showError false a failure returns null instead of raising.
IMQ_EXPORT OleVariant CheckResultServ(const OleVariant& result, bool showError, int helpContext);

// Builds the result variants that CheckResultServ reads (used by the application server).
IMQ_EXPORT OleVariant MakeResultOk(OleVariant payload = {});
// A failure with the server's text alone.
IMQ_EXPORT OleVariant MakeResultFail(std::string_view errorText);
// A coded refusal: the server's text and [code, values...].
IMQ_EXPORT OleVariant MakeResultFail(std::string_view text, std::string code,
                                     std::vector<std::string> values);

}  // namespace imq
