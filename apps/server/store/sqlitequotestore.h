#pragma once
// The quote store on a SQLite file.

#include <memory>
#include <string>

#include "apps/server/store/quotestore.h"

namespace imq::store::detail {

std::unique_ptr<IQuoteStore> openSqliteQuoteStore(const std::string& path,
                                                  const std::string& table);

}  // namespace imq::store::detail
