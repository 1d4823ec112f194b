#pragma once
// The host's settings functions for the application server's address. The host application
// sets them from its command line or settings file; the module reads them before every connect.

#include <cstdint>
#include <string>

#include "host/core/errors.h"

namespace imq {

IMQ_EXPORT std::string WebURL();
IMQ_EXPORT int32_t WebPort();
IMQ_EXPORT void SetWebServer(std::string host, int32_t port);

}  // namespace imq
