/*
 * Draws regions as white pixels on a black picture and writes it to a file. Gaps are first reduced
 * to one block of their unabsorbed pixels, so both kinds share the same drawing path.
 */
#include "finish/highlights/dump.h"

#include "support/check.h"
#include "support/dump_config.h"

namespace qohdr {

void dump_blocks(const std::vector<Block>& blocks, cv::Size size, const std::string& prefix,
                 const std::string& name) {
  cv::Mat picture = cv::Mat::zeros(size, CV_8UC1);
  for (const Block& block : blocks) {
    // Checked before drawing, since the points index straight into the picture.
    QO_ASSERT(lies_within(block, size));
    fill_block(picture, block, 255);
  }
  dump_mat_to_file(picture, prefix + name + ".y.bmp");
}

void dump_gaps(const std::vector<Gap>& gaps, cv::Size size, const std::string& prefix,
               const std::string& name) {
  Block remaining;
  for (const Gap& gap : gaps) {
    for (const auto [r, c, absorbed] : gap) {
      if (!absorbed) remaining.push_back({r, c});
    }
  }
  dump_blocks({remaining}, size, prefix, name);
}

}  // namespace qohdr
