// Locate: the key field list resolves to a hash index (built on its first use and kept up to
// date from then on), the values become a canonical key, and the index finds the row.

#include <string>

#include "clientdataset.h"
#include "clientdataset_p.h"

namespace imq::dataset {

namespace {

// Trims spaces only, so a tab stays part of a field name; a text of nothing but spaces gives an
// empty view.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

[[noreturn]] void fail(const std::string& setName, const std::string& what) {
  throw EDatabaseError(setName.empty() ? what : setName + ": " + what);
}

}  // namespace

bool TClientDataSet::Locate(std::string_view keyFields, std::span<const std::string_view> keyValues,
                            TLocateOptions options) {
  if (!Active()) fail(name_, "the record set is closed");
  // A pending edit or insert is posted first, so that the search covers the row as edited. Posting
  // may close the set, hence the second check before the data is touched.
  if (state_ != TDataSetState::dsBrowse) Post();
  if (!Active()) fail(name_, "the record set was closed while posting");
  Impl& d = *d_;

  detail::KeyIndex* index = nullptr;
  // Lists are remembered by their exact text, which saves parsing and field lookup on repeated
  // calls. "A;B" and "A; B" are two entries here, but both lead to the same index.
  for (const Impl::FieldList& fl : d.fieldLists) {
    if (fl.text == keyFields) {
      index = fl.index;
      break;
    }
  }
  if (!index) {
    std::vector<int> fields;
    std::string_view rest = keyFields;
    while (true) {
      const size_t semi = rest.find(';');
      // For the last name semi is npos and substr takes all that is left. A list ending in ";"
      // gives one more, empty name.
      const std::string_view name = trimBlanks(rest.substr(0, semi));
      TField* f = FindField(name);
      if (!f)
        fail(name_, "Locate: field " + std::string(name) + " of the key \"" +
                        std::string(keyFields) + "\" not found");
      fields.push_back(f->Index());
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    // Field order counts: a key on fields 2 and 5 does not reuse an index on 5 and 2.
    for (const auto& idx : d.indexes)
      if (idx->fields() == fields) index = idx.get();
    if (!index) {
      auto made = std::make_unique<detail::KeyIndex>(std::move(fields), d.layout);
      made->build(d.rows);
      // The plain pointer stays good when the vector of indexes grows, because the index itself is
      // on the heap.
      index = made.get();
      d.indexes.push_back(std::move(made));
    }
    // Reached only once every name was found, so a list that failed is parsed again next time.
    d.fieldLists.push_back(Impl::FieldList{std::string(keyFields), index});
  }

  if (keyValues.size() != index->fields().size())
    fail(name_, "Locate: the key \"" + std::string(keyFields) + "\" has " +
                    std::to_string(index->fields().size()) + " fields but " +
                    std::to_string(keyValues.size()) + " values were given");
  if (!index->valuesKey(keyValues, d.keyA, true)) return false;
  const uint64_t* raw = nullptr;
  if (!options.caseInsensitive) {
    index->valuesKey(keyValues, d.keyB, false);
    raw = d.keyB;
  }
  const uint32_t r = index->find(d.rows, d.keyA, raw);
  if (r == Impl::kNoRow) return false;
  d.cursor = r;
  d.eof = false;
  return true;
}

}  // namespace imq::dataset
