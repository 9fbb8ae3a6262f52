#include "interface/ev_map.h"

#include <algorithm>

#include "support/log.h"

namespace qohdr {
namespace {

const std::vector<EvPattern>& ev_pattern_table() {
  constexpr char N[] = "normal_exposure", U[] = "under_exposure", O[] = "over_exposure";
  static const std::vector<EvPattern> table = {{N, U, O, N}, {U, U, N}, {N, U, O}, {N, U, U, N},
                                               {N, U, N, N}, {O, N, U}, {U, N, O}, {U, N, N, N}};
  return table;
}

}  // namespace

EvPattern match_ev_pattern(const std::vector<EvIndexEntry>* entries) {
  if (!entries) return {};
  for (const EvPattern& row : ev_pattern_table()) {
    if (std::ranges::equal(row, *entries, {}, {}, &EvIndexEntry::ev)) return row;
  }
  return {};
}

int take_ev_index(int position, const EvPattern& pattern, std::vector<EvIndexEntry>& entries) {
  const auto entry = std::ranges::find(entries, pattern.at(position), &EvIndexEntry::ev);
  if (entry == entries.end()) return -1;
  const int index = entry->ev_index;
  HDR_LOGD("qohdr request ev:%s  ev_index:%d", entry->ev.c_str(), index);
  entries.erase(entry);
  return index;
}

}  // namespace qohdr
