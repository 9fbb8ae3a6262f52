#include "align/global/parameters.h"

#include <algorithm>

#include "align/tuning.h"

namespace qohdr {
namespace {

// The most corners that the grid gives: every area up to its quota, and at least one.
int most_corners(const GLOBAL_ALIGN_PARA& params) {
  return params.area_num_in_width * params.area_num_in_height *
         std::max(params.max_cp_num_per_area, 1);
}

}  // namespace

void load_global_align_params(GLOBAL_ALIGN_PARA& params, bool skip_warp) {
  constexpr int kReduction = 4;  // what every caller applies before corners are detected
  // Full-size pixels of a block's side and of its search range. A block is first matched at a
  // quarter of its size over all of its window, so each match takes time with the square of the
  // window's side: at 12 MP, a range of 16 384 takes the whole frame for every corner and the
  // capture several seconds longer.
  constexpr int kMaxBlockPixels = 128;
  constexpr int kMaxAreas = 256;
  constexpr int kMaxIterations = 100'000;
  // The selfie's rigid fit proposes a move from every two corners and checks all of them against
  // each, so its time grows with the cube of their count.
  constexpr int kMaxCorners = 256;

  params = {.skip_warp = skip_warp};
  const AlignTuning tuning("global_align");
  tuning.read("block_win_size", params.block_win_size, 2, kMaxBlockPixels);
  tuning.read("search_range", params.search_range, 0, kMaxBlockPixels);
  tuning.read("cp_thre", params.cp_thre, 0, 255);
  tuning.read("resize_factor", params.resize_factor, kReduction, kReduction);
  tuning.read("max_cp_num_per_area", params.max_cp_num_per_area, 0, kMaxCorners);
  tuning.read("area_num_in_width", params.area_num_in_width, 0, kMaxAreas);
  tuning.read("area_num_in_height", params.area_num_in_height, 0, kMaxAreas);
  if (most_corners(params) > kMaxCorners) {
    const GLOBAL_ALIGN_PARA defaults;  // whose grid gives fewer
    params.max_cp_num_per_area = defaults.max_cp_num_per_area;
    params.area_num_in_width = defaults.area_num_in_width;
    params.area_num_in_height = defaults.area_num_in_height;
  }
  tuning.read("cp_min_distance", params.cp_min_distance, 0);
  tuning.read("total_level", params.total_level, 2, 3);
  tuning.read("maxIteration", params.maxIteration, 0, kMaxIterations);
  tuning.read("low_thre", params.low_thre, 0);
  tuning.read("high_thre", params.high_thre, 0);
  tuning.read("good_ratio", params.good_ratio, 0.f);
  tuning.read("bad_ratio", params.bad_ratio, 0.f);
}

}  // namespace qohdr
