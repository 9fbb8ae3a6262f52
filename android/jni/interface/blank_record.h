#pragma once

#include <cstring>
#include <type_traits>

namespace qohdr {

// A record of zero bytes, whatever initial values its fields have.
template <typename Record>
requires std::is_trivially_copyable_v<Record> Record blank_record() {
  Record record;
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  return record;
}

}  // namespace qohdr
