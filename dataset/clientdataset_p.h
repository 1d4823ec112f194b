#pragma once
// The inner parts of TClientDataSet, shared by its source files.

#include <memory>
#include <string>
#include <vector>

#include "dataset/changelog.h"
#include "dataset/clientdataset.h"
#include "dataset/keyindex.h"
#include "dataset/rowlayout.h"
#include "dataset/rowstore.h"

namespace imq::dataset {

struct TClientDataSet::Impl {
  static constexpr uint32_t kNoRow = detail::RowStore::kNoRow;

  detail::RowLayout layout;
  detail::RowStore rows;
  detail::ChangeLog log;
  uint32_t live = 0;          // rows not deleted
  uint32_t cursor = kNoRow;   // the current row while browsing
  bool eof = false;           // Next went past the last row
  std::vector<char> pending;  // the row being edited or inserted
  uint32_t editRow = kNoRow;
  uint32_t cursorBeforeInsert = kNoRow;

  struct FieldList {
    std::string text;  // as the caller spelled it
    detail::KeyIndex* index;
  };
  std::vector<std::unique_ptr<detail::KeyIndex>> indexes;
  std::vector<FieldList> fieldLists;
  uint64_t key[detail::KeyIndex::kMaxWords];  // of the lookup values
  std::vector<uint32_t> newHash;              // per index, while posting an edit
  std::vector<uint8_t> keyMoved;

  size_t expectedRows = 0;  // room the indexes are made with (ExpectRows)
  uint64_t generation = 0;  // counts resets: a change means the indexes are new

  // Fresh storage for a layout; drops rows, log and indexes.
  void reset(detail::RowLayout newLayout);
  // Rows, old images and the pending row converted to a layout of other text slot sizes
  // (every text fits); the indexes are built anew for it.
  void relayout(detail::RowLayout newLayout);
  // The index of a key field list Locate has seen, or null.
  detail::KeyIndex* knownIndex(std::string_view keyFields) const;
  // The index of a key field list, made and built on its first use.
  detail::KeyIndex* indexFor(const TClientDataSet& ds, std::string_view keyFields);

  // Index upkeep: every row that is not deleted is in every index.
  // image: a copy of row r's image to read the keys from, or null to read the row itself
  // (reading a row just written to the store would wait for that write to land).
  void indexAdd(uint32_t r, const char* image = nullptr);
  void indexRemove(uint32_t r);

  uint32_t nextLive(uint32_t from) const;      // first live row >= from
  uint32_t previousLive(uint32_t from) const;  // last live row < from
};

}  // namespace imq::dataset
