#pragma once
// The module's texts in the user's language. Source texts are the module's own Portuguese,
// written in UTF-8; what comes back is code page 1252, as every text inside the module is.
// The lookup goes through the translations the host installed for the module (Qt translation
// files), so a language without one gets the Portuguese source text.

#include <initializer_list>
#include <string>
#include <string_view>

#include "host/core/errors.h"

namespace imq {

// The text of sourceUtf8 in the user's language, as 1252 bytes.
IMQ_EXPORT std::string tr(const char* context, const char* sourceUtf8);

// Like tr, then %1, %2, ... replaced by args (1252 bytes, inserted as they are).
IMQ_EXPORT std::string trArg(const char* context, const char* sourceUtf8,
                             std::initializer_list<std::string_view> args);

}  // namespace imq
