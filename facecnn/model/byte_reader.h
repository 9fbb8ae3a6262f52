#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace facecnn {

// Reads a model from front to back. Every count is checked against the bytes that are left before
// anything is allocated or copied; a read that does not fit fails and consumes nothing.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : rest_(bytes) {}

  template <class Record>
  bool Read(Record& record) {
    const auto part = Take(sizeof(Record));
    if (part) std::memcpy(&record, part->rest_.data(), sizeof(Record));
    return part.has_value();
  }

  template <class T>
  bool Read(std::vector<T>& values, int64_t count) {
    if (count < 0 || static_cast<uint64_t>(count) > rest_.size() / sizeof(T)) return false;
    values.resize(count);
    if (count > 0) std::memcpy(values.data(), rest_.data(), count * sizeof(T));
    rest_ = rest_.subspan(count * sizeof(T));
    return true;
  }

  // The next `length` bytes, as a reader of their own.
  std::optional<ByteReader> Take(int64_t length) {
    if (length < 0 || static_cast<uint64_t>(length) > rest_.size()) return std::nullopt;
    const ByteReader part(rest_.first(length));
    rest_ = rest_.subspan(length);
    return part;
  }

  bool at_end() const { return rest_.empty(); }

 private:
  std::span<const uint8_t> rest_;
};

}  // namespace facecnn
