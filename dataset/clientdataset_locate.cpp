// Locate: the key field list resolves to a hash index (built on its first use and kept up to
// date from then on), the values become a canonical key, and the index finds the row.

#include "dataset/clientdataset.h"

#include <cstring>
#include <string>

#include "dataset/clientdataset_p.h"

namespace imq::dataset {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Field lists are short: compared word by word, without a call.
bool sameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 8) return a == b;
  const auto word = [](const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  };
  uint64_t diff = word(a.data() + n - 8) ^ word(b.data() + n - 8);
  for (size_t i = 0; i + 8 < n; i += 8) diff |= word(a.data() + i) ^ word(b.data() + i);
  return diff == 0;
}

[[noreturn]] void fail(const std::string& setName, const std::string& what) {
  throw EDatabaseError(setName.empty() ? what : setName + ": " + what);
}

}  // namespace

detail::KeyIndex* TClientDataSet::Impl::knownIndex(std::string_view keyFields) const {
  for (const FieldList& fl : fieldLists)
    if (sameText(fl.text, keyFields)) return fl.index;
  return nullptr;
}

bool TClientDataSet::Locate(std::string_view keyFields, std::span<const std::string_view> keyValues,
                            TLocateOptions options) {
  if (!Active()) fail(name_, "the record set is closed");
  Impl* d = d_.get();
  detail::KeyIndex* index = d->knownIndex(keyFields);

  // A pending row is posted first. When the lookup's key can be read without failing, its
  // bucket is fetched from memory meanwhile, so that the post's work hides the wait.
  bool haveKey = false, fits = true;
  uint32_t h = 0;
  if (state_ != TDataSetState::dsBrowse) {
    if (index && index->textOnly() && keyValues.size() == index->fields().size()) {
      fits = index->valuesKey(keyValues, d->key, &h);
      if (fits) index->prefetch(h);
      haveKey = true;
    }
    const uint64_t generation = d->generation;
    Post();
    if (!Active()) fail(name_, "the record set was closed while posting");
    if (d->generation != generation) {  // reopened while posting: start again
      index = d->knownIndex(keyFields);
      haveKey = false;
      fits = true;
    }
  }

  if (!index) index = d->indexFor(*this, keyFields);
  if (keyValues.size() != index->fields().size())
    fail(name_, "Locate: the key \"" + std::string(keyFields) + "\" has " +
                    std::to_string(index->fields().size()) + " fields but " +
                    std::to_string(keyValues.size()) + " values were given");
  if (!haveKey) fits = index->valuesKey(keyValues, d->key, &h);
  if (!fits) return false;
  const uint32_t r = index->find(d->rows, d->key, h, options.caseInsensitive);
  if (r == Impl::kNoRow) return false;
  d->cursor = r;
  d->eof = false;
  return true;
}

void TClientDataSet::Prefetch(std::string_view keyFields,
                              std::span<const std::string_view> keyValues) const {
  if (!Active()) return;
  const detail::KeyIndex* index = d_->knownIndex(keyFields);
  if (!index || !index->textOnly() || keyValues.size() != index->fields().size()) return;
  uint64_t key[detail::KeyIndex::kMaxWords];
  uint32_t h = 0;
  if (index->valuesKey(keyValues, key, &h)) index->prefetch(h);
}

detail::KeyIndex* TClientDataSet::Impl::indexFor(const TClientDataSet& ds,
                                                 std::string_view keyFields) {
  std::vector<int> fields;
  std::string_view rest = keyFields;
  while (true) {
    const size_t semi = rest.find(';');
    const std::string_view name = trimBlanks(rest.substr(0, semi));
    TField* f = ds.FindField(name);
    if (!f)
      fail(ds.Name(), "Locate: field " + std::string(name) + " of the key \"" +
                          std::string(keyFields) + "\" not found");
    fields.push_back(f->Index());
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  detail::KeyIndex* index = nullptr;
  for (const auto& idx : indexes)
    if (idx->fields() == fields) index = idx.get();
  if (!index) {
    auto made = std::make_unique<detail::KeyIndex>(std::move(fields), layout);
    made->build(rows, expectedRows);
    index = made.get();
    indexes.push_back(std::move(made));
  }
  fieldLists.push_back(FieldList{std::string(keyFields), index});
  return index;
}

}  // namespace imq::dataset
