// The tuning of global alignment: the keys under algo_params / align / global_align.
#pragma once

namespace qohdr {

struct GLOBAL_ALIGN_PARA {
  // Corners. They are found on a reduced image, and distances are in its pixels.
  int cp_thre = 8;        // threshold of the FAST detector, in grey levels
  int resize_factor = 4;  // by how much that image is reduced
  int max_cp_num_per_area = 6;
  int area_num_in_width = 6;
  int area_num_in_height = 4;
  int cp_min_distance = 20;

  // Blocks, in full-size pixels.
  int block_win_size = 28;
  int search_range = 48;
  int total_level = 2;  // 2 ends the search at half size, 3 at full size

  // The fit, and the verdict on it. The thresholds are squares of twice a block's motion.
  int maxIteration = 200;
  int low_thre = 150;       // below it, a block is good
  int high_thre = 4000;     // above it, a block is bad
  float good_ratio = 0.9f;  // this share of good blocks sets `global_align_good`
  float bad_ratio = 0.4f;   // more than this share of bad blocks rejects the fit

  bool global_align_good = false;  // output: an estimate found that the camera hardly moved
  bool skip_warp = false;          // the three-frame alignment estimates, but does not warp
};

// Resets `params`, then applies the tuning file. A value out of its range keeps the default, and a
// grid of areas and quotas that would give too many corners keeps the default grid.
void load_global_align_params(GLOBAL_ALIGN_PARA& params, bool skip_warp = false);

}  // namespace qohdr
