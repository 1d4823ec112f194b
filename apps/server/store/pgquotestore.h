#pragma once
// The quote store on a PostgreSQL database.

#include <memory>
#include <string>

#include "apps/server/store/quotestore.h"

namespace imq::store::detail {

std::unique_ptr<IQuoteStore> openPgQuoteStore(const std::string& url, const std::string& table);

}  // namespace imq::store::detail
