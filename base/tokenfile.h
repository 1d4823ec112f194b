#pragma once
// The access token file that imq-server and its clients read (the server to check an attach,
// the clients to present one).

#include <string>

#include "base/errors.h"

namespace imq {

// An access token file: the token is the file's text without the white space around it.
struct TokenFile {
  std::string token;
  std::string warning;  // set when others than the owner may read the file
};
// Raises imq::Exception naming the file when it cannot be read or holds no token.
IMQ_EXPORT TokenFile ReadTokenFile(const std::string& path);

}  // namespace imq
