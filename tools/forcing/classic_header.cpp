#include "classic_header.h"

#include <limits>
#include <vector>

namespace kinflow {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct NeedMore {};
struct Malformed {};

// Big-endian fields; the sizes of counts and offsets grow with the version.
class Cursor {
 public:
  Cursor(const unsigned char* bytes, std::size_t size, int version)
      : bytes_(bytes), size_(size), version_(version) {}

  std::uint64_t fixed(int width) {
    if (size_ - at_ < static_cast<std::size_t>(width)) throw NeedMore{};
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes_[at_++];
    return value;
  }
  std::uint32_t word() { return static_cast<std::uint32_t>(fixed(4)); }
  // NON_NEG: 32 bits, 64 in CDF-5.
  std::uint64_t count() { return fixed(version_ == 5 ? 8 : 4); }
  // OFFSET: 32 bits in CDF-1, 64 in CDF-2 and CDF-5.
  std::uint64_t offset() { return fixed(version_ == 1 ? 4 : 8); }
  void skip(std::uint64_t n) {
    // Values are padded to 4 bytes.
    if (n > kMax - 3) throw Malformed{};
    n = (n + 3) / 4 * 4;
    if (size_ - at_ < n) throw NeedMore{};
    at_ += static_cast<std::size_t>(n);
  }
  void name() { skip(count()); }
  std::size_t position() const { return at_; }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
  int version_;
};

constexpr std::uint32_t kDimensionTag = 0x0A, kVariableTag = 0x0B, kAttributeTag = 0x0C;

std::uint64_t typeSize(std::uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 7:
      return 1;  // byte, char, ubyte
    case 3:
    case 8:
      return 2;  // short, ushort
    case 4:
    case 5:
    case 9:
      return 4;  // int, float, uint
    case 6:
    case 10:
    case 11:
      return 8;  // double, int64, uint64
    default:
      throw Malformed{};
  }
}

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kMax / a ? kMax : a * b;
}
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

// A list is ABSENT (two zeros) or its tag and element count.
std::uint64_t listLength(Cursor& in, std::uint32_t tag) {
  const std::uint32_t found = in.word();
  const std::uint64_t n = in.count();
  if (found == 0 && n == 0) return 0;
  if (found != tag) throw Malformed{};
  return n;
}

void attributes(Cursor& in) {
  for (std::uint64_t n = listLength(in, kAttributeTag); n > 0; --n) {
    in.name();
    const std::uint64_t size = typeSize(in.word());
    const std::uint64_t values = in.count();
    if (values > kMax / size) throw Malformed{};
    in.skip(values * size);
  }
}

}  // namespace

ClassicHeader readClassicHeader(const unsigned char* bytes, std::size_t size,
                                std::uint64_t& dataEnd) {
  if (size < 4) return ClassicHeader::kNeedMore;
  if (bytes[0] != 'C' || bytes[1] != 'D' || bytes[2] != 'F' ||
      (bytes[3] != 1 && bytes[3] != 2 && bytes[3] != 5)) {
    return ClassicHeader::kNotClassic;
  }
  Cursor in(bytes + 4, size - 4, bytes[3]);
  try {
    const std::uint64_t recordCount = in.count();
    // Streaming files leave the count unset: the library counts the records
    // the file holds, so nothing is declared beyond its end.
    const bool streaming = recordCount == (bytes[3] == 5 ? kMax : 0xFFFFFFFFu);

    std::vector<std::uint64_t> dims;
    for (std::uint64_t n = listLength(in, kDimensionTag); n > 0; --n) {
      in.name();
      dims.push_back(in.count());
      if (dims.size() > (size >> 2)) throw Malformed{};  // each takes at least 4 bytes
    }
    attributes(in);

    struct Variable {
      bool record;
      std::uint64_t begin, bytes;  // one record's worth for a record variable
    };
    std::vector<Variable> variables;
    for (std::uint64_t n = listLength(in, kVariableTag); n > 0; --n) {
      in.name();
      const std::uint64_t rank = in.count();
      if (rank > (size >> 2)) throw Malformed{};
      Variable v{false, 0, 1};
      for (std::uint64_t k = 0; k < rank; ++k) {
        const std::uint64_t id = in.count();
        if (id >= dims.size()) throw Malformed{};
        if (dims[id] == 0) {
          if (k != 0) throw Malformed{};  // only the first dimension may be the record one
          v.record = true;
        } else {
          v.bytes = times(v.bytes, dims[id]);
        }
      }
      attributes(in);
      v.bytes = times(v.bytes, typeSize(in.word()));
      in.count();  // vsize: too small for large variables, so computed instead
      v.begin = in.offset();
      variables.push_back(v);
    }

    dataEnd = 4 + in.position();  // the header itself
    std::uint64_t recordSize = 0;
    int recordVariables = 0;
    for (const Variable& v : variables) {
      if (!v.record) {
        dataEnd = std::max(dataEnd, plus(v.begin, v.bytes));
      } else {
        // Each record variable's share of a record is padded to 4 bytes,
        // unless it is the only one.
        recordSize = plus(recordSize, plus(v.bytes, (4 - v.bytes % 4) % 4));
        ++recordVariables;
      }
    }
    if (recordVariables == 1) {
      for (const Variable& v : variables) {
        if (v.record) recordSize = v.bytes;
      }
    }
    if (!streaming && recordCount > 0) {
      for (const Variable& v : variables) {
        if (v.record && v.bytes > 0) {
          dataEnd =
              std::max(dataEnd, plus(plus(v.begin, times(recordCount - 1, recordSize)), v.bytes));
        }
      }
    }
    return ClassicHeader::kRead;
  } catch (const NeedMore&) {
    return ClassicHeader::kNeedMore;
  } catch (const Malformed&) {
    return ClassicHeader::kMalformed;
  }
}

}  // namespace kinflow
