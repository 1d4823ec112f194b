#include "dataset/flatchangepacket.h"

#include "dataset/packetreader_p.h"

namespace imq::dataset {

namespace {

// Where a change's rows start in the cell table; kNone where the op carries none.
constexpr std::uint32_t kNone = UINT32_MAX;

struct FlatChange {
  PacketChange::Op op;
  std::uint32_t oldAt, newAt;
};

}  // namespace

struct FlatChangePacket::Impl {
  // Its string buffer holds the texts the cells point to, until the next document.
  simdjson::ondemand::parser parser;
  std::vector<PacketField> fields;
  std::vector<int> maxBytes;
  std::vector<FlatChange> changes;
  std::vector<PacketCell> cells;

  // Appends the values of one row to the cells.
  struct RowSink {
    std::vector<PacketCell>* cells;
    void beginRow() {}
    void null(size_t) { cells->emplace_back(); }
    void text(size_t, std::string_view utf8, std::string_view) { cells->emplace_back(utf8); }
    void integer(size_t, int32_t v) { cells->emplace_back(v); }
    void real(size_t, double v) { cells->emplace_back(v); }
    void endRow() {}
  };

  // The rows of the change being read, until its op is known.
  struct ChangeSink {
    Impl& d;
    RowSink rows{&d.cells};
    std::uint32_t oldAt = kNone, newAt = kNone;
    RowSink& row(bool old) {
      (old ? oldAt : newAt) = static_cast<std::uint32_t>(d.cells.size());
      return rows;
    }
    void change(PacketChange::Op op) {
      d.changes.push_back({op, oldAt, newAt});
      oldAt = newAt = kNone;
    }
  };

  void clear() {
    fields.clear();
    maxBytes.clear();
    changes.clear();
    cells.clear();
  }
};

FlatChangePacket::FlatChangePacket() : d_(std::make_unique<Impl>()) {}
FlatChangePacket::~FlatChangePacket() = default;
FlatChangePacket::FlatChangePacket(FlatChangePacket&&) noexcept = default;
FlatChangePacket& FlatChangePacket::operator=(FlatChangePacket&&) noexcept = default;

void FlatChangePacket::read(const std::string& json) {
  Impl& d = *d_;
  d.clear();
  try {
    const detail::JsonInput input(json);
    Impl::ChangeSink sink{d};
    detail::readPacket(
        d.parser, input, "change packet", "changes",
        [&](const std::vector<PacketField>& fields) {
          d.fields = fields;
          for (const PacketField& f : fields) d.maxBytes.push_back(f.size);
        },
        [&](simdjson::ondemand::value v, const std::vector<PacketField>& fields) {
          detail::readChangeList(v, fields, d.maxBytes, sink);
        });
    // The texts stay in the parser's buffer, not in the input: a padded copy may go now.
  } catch (...) {
    d.clear();
    throw;
  }
}

std::size_t FlatChangePacket::heldBytes() const {
  const Impl& d = *d_;
  // The parser's structural index takes 4 bytes a byte of its capacity, its string buffer 5/3
  // of a byte (simdjson's own sizing).
  const std::size_t parser = d.parser.capacity() * 4 + d.parser.capacity() * 5 / 3;
  return sizeof(Impl) + parser + d.fields.capacity() * sizeof(PacketField) +
         d.maxBytes.capacity() * sizeof(int) + d.changes.capacity() * sizeof(FlatChange) +
         d.cells.capacity() * sizeof(PacketCell);
}

const std::vector<PacketField>& FlatChangePacket::fields() const {
  return d_->fields;
}

std::size_t FlatChangePacket::size() const {
  return d_->changes.size();
}

PacketChange::Op FlatChangePacket::op(std::size_t change) const {
  return d_->changes[change].op;
}

std::span<const PacketCell> FlatChangePacket::oldValues(std::size_t change) const {
  const std::uint32_t at = d_->changes[change].oldAt;
  if (at == kNone) return {};
  return {d_->cells.data() + at, d_->fields.size()};
}

std::span<const PacketCell> FlatChangePacket::newValues(std::size_t change) const {
  const std::uint32_t at = d_->changes[change].newAt;
  if (at == kNone) return {};
  return {d_->cells.data() + at, d_->fields.size()};
}

}  // namespace imq::dataset
