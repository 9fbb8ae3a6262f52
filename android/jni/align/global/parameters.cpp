#include "align/global/parameters.h"

#include "align/tuning.h"

namespace qohdr {

void load_global_align_params(GLOBAL_ALIGN_PARA& params, bool skip_warp) {
  constexpr int kReduction = 4;  // what every caller applies before corners are detected
  constexpr int kMaxPixels = 1 << 14;
  constexpr int kMaxAreas = 256;
  constexpr int kMaxIterations = 100'000;

  params = {.skip_warp = skip_warp};
  const AlignTuning tuning("global_align");
  tuning.read("block_win_size", params.block_win_size, 2, kMaxPixels);
  tuning.read("search_range", params.search_range, 0, kMaxPixels);
  tuning.read("cp_thre", params.cp_thre, 0, 255);
  tuning.read("resize_factor", params.resize_factor, kReduction, kReduction);
  tuning.read("max_cp_num_per_area", params.max_cp_num_per_area);
  tuning.read("area_num_in_width", params.area_num_in_width, 0, kMaxAreas);
  tuning.read("area_num_in_height", params.area_num_in_height, 0, kMaxAreas);
  tuning.read("cp_min_distance", params.cp_min_distance, 0);
  tuning.read("total_level", params.total_level, 2, 3);
  tuning.read("maxIteration", params.maxIteration, 0, kMaxIterations);
  tuning.read("low_thre", params.low_thre, 0);
  tuning.read("high_thre", params.high_thre, 0);
  tuning.read("good_ratio", params.good_ratio, 0.f);
  tuning.read("bad_ratio", params.bad_ratio, 0.f);
}

}  // namespace qohdr
