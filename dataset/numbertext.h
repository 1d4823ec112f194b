#pragma once
// Numbers as text, for field reads and writes and for lookup values.

#include <cstdint>
#include <string>
#include <string_view>

namespace imq::dataset::detail {

// Optional sign and decimal digits, blanks around allowed; EConvertError otherwise or when the
// value does not fit 32 bits. fieldName, when given, leads the error text.
int32_t parseWholeNumber(std::string_view text, std::string_view fieldName = {});
// A decimal number with optional fraction and exponent; EConvertError otherwise.
double parseRealNumber(std::string_view text, std::string_view fieldName = {});

// The shortest text that reads back as the same double ("110", "0.1", "1e+21").
std::string formatReal(double v);

}  // namespace imq::dataset::detail
