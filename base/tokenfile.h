#pragma once
// The access token file that imq-server and its clients read (the server to check an attach,
// the clients to present one). Its texts are the server's own English, for its log; a client
// says the same in its user's language from what the failure carries (problem, path, errno).

#include <string>

#include "base/errors.h"

namespace imq {

// An access token file: the token is the file's text without the white space around it.
struct TokenFile {
  std::string token;
  bool othersMayRead = false;  // others than the owner may read the file
  std::string warning;         // othersMayRead, said for the server's log
};

// The file cannot be read, or holds no token. what() is the server's English text; path() is
// as the file system spells it.
class IMQ_EXPORT ETokenFile : public Exception {
 public:
  enum class Problem { Unreadable, Empty };
  ETokenFile(Problem problem, std::string path, int errorCode);
  ~ETokenFile() override;
  Problem problem() const { return problem_; }
  const std::string& path() const { return path_; }
  int errorCode() const { return errorCode_; }  // Unreadable: the system's errno

 private:
  Problem problem_;
  std::string path_;
  int errorCode_;
};

// Raises ETokenFile.
IMQ_EXPORT TokenFile ReadTokenFile(const std::string& path);

}  // namespace imq
