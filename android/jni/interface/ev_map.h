// The sequences of exposures that a burst may follow.
#pragma once

#include <string>
#include <vector>

namespace qohdr {

struct EvIndexEntry {
  std::string ev;  // "normal_exposure", "under_exposure" or "over_exposure"
  int ev_index;    // the frame's place in the burst
};

using EvPattern = std::vector<std::string>;

// The supported pattern that the entries follow; empty if there is none, or `entries` is null.
// No capture calls this; its tests do.
EvPattern match_ev_pattern(const std::vector<EvIndexEntry>* entries);

// Removes the first entry of the class at `position` of the pattern, and returns its frame; -1 if
// none is left.
// No capture calls this; its tests do.
int take_ev_index(int position, const EvPattern& pattern, std::vector<EvIndexEntry>& entries);

}  // namespace qohdr
