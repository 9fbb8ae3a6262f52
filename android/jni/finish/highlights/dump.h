// Pictures of highlight regions, for debugging: white on black, in <prefix><name>.y.bmp.
// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "finish/highlights/gaps.h"

namespace qohdr {

void dump_blocks(const std::vector<Block>& blocks, cv::Size size, const std::string& prefix,
                 const std::string& name);

// Leaves out the pixels that were absorbed.
// No capture calls this; its tests do.
void dump_gaps(const std::vector<Gap>& gaps, cv::Size size, const std::string& prefix,
               const std::string& name);

}  // namespace qohdr
