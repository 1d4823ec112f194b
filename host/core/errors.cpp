/*
 * Defines the exception types' destructors out of line and gives EInOutError its message, either
 * composed from code, action and path or taken as written through withText.
 */
#include "host/core/errors.h"

#include <cstring>

namespace imq {

Exception::~Exception() = default;
EConvertError::~EConvertError() = default;
EMensErro::~EMensErro() = default;
EServerResult::~EServerResult() = default;
EConnectionError::~EConnectionError() = default;
EDatabaseError::~EDatabaseError() = default;
EVariantError::~EVariantError() = default;
EInOutError::~EInOutError() = default;

// The base is built before path_, so the message reads path before it is moved from.
EInOutError::EInOutError(int errorCode, std::string path, const std::string& action)
    : Exception("I/O error " + std::to_string(errorCode) + " (" + std::strerror(errorCode) +
                ") " + action + " '" + path + "'"),
      errorCode_(errorCode),
      path_(std::move(path)) {}

// The tag alone tells this overload from the one above.
EInOutError::EInOutError(TextTag, int errorCode, std::string path, const std::string& text)
    : Exception(text), errorCode_(errorCode), path_(std::move(path)) {}

EInOutError EInOutError::withText(int errorCode, std::string path, const std::string& text) {
  return EInOutError(TextTag{}, errorCode, std::move(path), text);
}

}  // namespace imq
