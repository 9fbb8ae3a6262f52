// Pictures of optical flow, under the dump prefix.
#pragma once

#include <vector>

#include "align/flow/flow.h"

namespace qohdr {

// A grey picture of each component and a colour one of both for the first two flows, as far as
// they exist, while the switch is on: the grey pictures first, then the colour ones.
void dump_flows(const std::vector<FlowPair>& flows);

}  // namespace qohdr
