#pragma once
// Exception types shared by the host runtime, the module and the application server.
// They have default visibility so that a catch in one shared library matches a throw in
// another (the module is built with hidden visibility).

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#define IMQ_EXPORT __attribute__((visibility("default")))

namespace imq {

// Base of every failure this system raises on purpose. what() is the text a user is shown.
class IMQ_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  ~Exception() override;
};

// The system's error text for an errno value in the user's language (1252), e.g. "arquivo ou
// pasta inexistente" for ENOENT: the errors a person meets opening and reading files have texts
// of their own; any other is named by its number (the C library's text, in the C library's
// language, goes to the debug log).
IMQ_EXPORT std::string SystemErrorText(int errorCode);

// A text that does not convert to a number (month, prices). Carries where it came from.
class IMQ_EXPORT EConvertError : public Exception {
 public:
  using Exception::Exception;
  ~EConvertError() override;
};

// Opening, reading or closing a file failed. Carries the OS error code and the path (as the
// file system spells it: UTF-8 on our systems); what() is 1252, the path and the system's error
// text converted into it.
class IMQ_EXPORT EInOutError : public Exception {
 public:
  EInOutError(int errorCode, std::string path, const std::string& action);
  // A failure the system's error code alone does not explain (a damaged archive): text is the
  // whole message, already in the user's language, and names the path itself.
  static EInOutError withText(int errorCode, std::string path, const std::string& text);
  ~EInOutError() override;
  int errorCode() const { return errorCode_; }
  const std::string& path() const { return path_; }

 private:
  struct TextTag {};
  EInOutError(TextTag, int errorCode, std::string path, const std::string& text);

  int errorCode_;
  std::string path_;
};

// A check reported its message through MensErro: the text was shown and the operation ends.
class IMQ_EXPORT EMensErro : public Exception {
 public:
  using Exception::Exception;
  ~EMensErro() override;
};

// The application server answered a call with a failure result. A coded refusal also carries
// its code ("import-running") and values, for callers that act on a particular refusal; what()
// is then the client's own text for it (CheckResultServ).
class IMQ_EXPORT EServerResult : public Exception {
 public:
  explicit EServerResult(const std::string& message, std::string code = {},
                         std::vector<std::string> values = {});
  ~EServerResult() override;
  // Empty when the refusal came without a code.
  const std::string& code() const { return code_; }
  const std::vector<std::string>& values() const { return values_; }

 private:
  std::string code_;
  std::vector<std::string> values_;
};

// The connection to the application server could not be made, broke, or timed out; or the
// server answered the call with a protocol error (rpcCode(): its JSON-RPC code, such as -32601
// for a method the server does not have; 0 otherwise).
class IMQ_EXPORT EConnectionError : public Exception {
 public:
  explicit EConnectionError(const std::string& message, int rpcCode = 0)
      : Exception(message), rpcCode_(rpcCode) {}
  ~EConnectionError() override;
  int rpcCode() const { return rpcCode_; }

 private:
  int rpcCode_;
};

// A record-set operation was misused or got data it cannot hold.
class IMQ_EXPORT EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  ~EDatabaseError() override;
};

// A variant was read as a kind it does not hold.
class IMQ_EXPORT EVariantError : public Exception {
 public:
  using Exception::Exception;
  ~EVariantError() override;
};

// Inside a catch block: what() of the failure being handled, or unknown when it is no
// std::exception.
IMQ_EXPORT std::string CurrentFailureText(std::string_view unknown);

// Logs the failure being handled (inside a catch) as a warning: "context: what it says". For a
// failure that cannot be passed on, such as a second one while cleaning up after a first, or
// one in a destructor. Texts are taken as code page 1252, as the module and the host keep them.
// Never throws.
IMQ_EXPORT void logDroppedFailure(std::string_view context) noexcept;

}  // namespace imq
