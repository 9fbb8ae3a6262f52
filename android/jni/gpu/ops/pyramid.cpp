/*
 * Builds, expands and merges image pyramids, finest level first. Reduction goes through
 * oclPyrDown(), and most expansion through expand(), whose three terms let one kernel overwrite,
 * subtract from or add to the finer level. A Laplacian pyramid is made in place from a finished
 * Gaussian one, and merging undoes this from the coarsest level up. Level 0 is an input of the
 * OnLayer0 functions and is overwritten when detail is taken.
 */
#include "gpu/ops/pyramid.h"

#include <algorithm>
#include <cstdlib>

#include "gpu/launch.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/convert.h"
#include "gpu/ops/equalize.h"
#include "support/log.h"

namespace qohdr {
namespace {

void check_type(const ClImage& cli_src) {
  QO_ASSERT(cli_src.type == CV_32FC1 || cli_src.type == CV_8UC1 || cli_src.type == kHalf);
}

// The coarse side may be half the fine one rounded either way: a fine width of 101 goes with 50 or
// 51, a width of 100 with 50 alone.
void check_step(const ClImage& fine, const ClImage& coarse) {
  check_type(fine);
  QO_ASSERT(fine.type == coarse.type);
  QO_ASSERT(std::abs(2 * coarse.width - fine.width) <= 1 &&
            std::abs(2 * coarse.height - fine.height) <= 1);
}

// fine = kept * fine + sign * the expansion of coarse + plus
struct Expansion {
  // The defaults add the expansion to what the fine image already holds.
  float kept = 1;
  float sign = 1;
  float plus = 0;
};

void expand(const ClImage& coarse, ClImage& fine, Expansion terms) {
  check_step(fine, coarse);
  launch("kernel_PyrUp", strips(fine), coarse, coarse.dims(), terms.kept, terms.sign, terms.plus,
         with_depth(fine), fine.dims());
}

// 8-bit levels cannot hold negative detail, so zero is stored as 128 and a detail of -20 as 108.
// Float levels need no offset.
float detail_offset(const ClImage& level) { return level.type == CV_8UC1 ? 128 : 0; }

// The level becomes its difference from the expanded coarser level, so `coarser` must still be
// Gaussian.
void to_detail(ClImage& level, const ClImage& coarser) {
  expand(coarser, level, {.sign = -1, .plus = detail_offset(level)});
}

// Reverses to_detail(), so `coarser` must already be fully merged and the offset is taken off
// again.
void from_detail(ClImage& level, const ClImage& coarser) {
  expand(coarser, level, {.plus = -detail_offset(level)});
}

void gaussian_to_laplacian(Levels& pyramid) {
  // Running from fine to coarse matters: each step needs the next level before that one turns into
  // detail. The coarsest level stays Gaussian and carries the base.
  for (size_t i = 0; i + 1 < pyramid.size(); ++i) to_detail(pyramid[i], pyramid[i + 1]);
}

}  // namespace

Levels allocate_levels(cv::Size dims, int type, int count) {
  Levels levels;
  // The size is reduced after a level is added, so level 0 has `dims` itself. A count of 0 gives
  // no levels.
  for (int i = 0; i < count; ++i, dims = reduced_size(dims)) levels.emplace_back(dims, type);
  return levels;
}

void oclPyrDown(const ClImage& cli_src, ClImage& cli_dst) {
  check_step(cli_src, cli_dst);
  launch("kernel_PyrDown", strip_pairs(cli_dst.dims()), cli_src, cli_src.dims(),
         with_depth(cli_dst), cli_dst.dims());
}

// Keeping none of the destination makes this a plain expansion, whatever the destination held.
void oclPyrUp(const ClImage& cli_src, ClImage& cli_dst) { expand(cli_src, cli_dst, {.kept = 0}); }

void oclPyrUp_mad(const ClImage& cli_src, ClImage& cli_dst, float scale) {
  QO_ASSERT(cli_src.type == kHalf);
  expand(cli_src, cli_dst, {.kept = scale});
}

// Here the detail in cli_src is applied to a separate `base`, so cli_dst is purely an output. A
// null brightest_nearby is allowed.
void oclPyrUp_mad_to_base(const ClImage& cli_src, ClImage& cli_dst, const ClImage& base,
                          float scale, const ClImage* brightest_nearby) {
  QO_ASSERT(cli_src.type == kHalf && base.type == kHalf && base.dims() == cli_dst.dims());
  QO_ASSERT(brightest_nearby == nullptr || brightest_nearby->type == CV_8UC1);
  check_step(cli_dst, cli_src);
  launch("kernel_expand_detail_to_base", spans(cli_dst), cli_src, cli_dst, base,
         AnyMask{brightest_nearby}, scale, cli_dst.dims());
}

ClImage ocl_reduced(const ClImage& src) {
  ClImage dst(reduced_size(src.dims()), src.type);
  oclPyrDown(src, dst);
  return dst;
}

void oclBuildGaussianPyr(const ClImage& cli_src, Levels& cli_pyr) {
  check_type(cli_src);
  QO_ASSERT(!cli_pyr.empty());
  cli_pyr[0].copy_cli(cli_src);
  oclBuildGaussianPyr_OnLayer0(cli_pyr);
}

void oclBuildGaussianPyr(const ClImage& cli_src, const SharedImages& cli_pyr) {
  check_type(cli_src);
  QO_ASSERT(!cli_pyr.empty() && std::ranges::count(cli_pyr, nullptr) == 0);
  cli_pyr[0]->copy_cli(cli_src);
  // Each level is reduced from the one just written, so the order is fixed.
  for (size_t i = 1; i < cli_pyr.size(); ++i) oclPyrDown(*cli_pyr[i - 1], *cli_pyr[i]);
}

void oclBuildLaplacePyr(const ClImage& cli_src, Levels& cli_pyr) {
  oclBuildGaussianPyr(cli_src, cli_pyr);
  gaussian_to_laplacian(cli_pyr);
}

SharedPyramid oclBuildGaussianPyr(const SharedImage& cli_src, int levels) {
  QO_ASSERT(cli_src != nullptr && levels >= 0);
  check_type(*cli_src);
  // The first entry is the caller's own image, shared and not copied.
  SharedPyramid pyramid = {cli_src};
  for (int i = 0; i < levels; ++i) {
    pyramid.push_back(std::make_shared<ClImage>(ocl_reduced(*pyramid.back())));
  }
  // An empty entry closes the list, so levels = 3 gives four images and a size of 5. Loops over
  // the images must stop before it.
  pyramid.emplace_back();
  return pyramid;
}

SharedPyramid oclBuildLaplacePyr_OnLayer0(const SharedImage& cli_src, int levels) {
  SharedPyramid pyramid = oclBuildGaussianPyr(cli_src, levels);
  HDR_PRINT("laplace_layer: %d\n", levels + 1);
  // This overwrites the caller's image with its detail when levels is 1 or more, since pyramid[0]
  // is cli_src. With 0 levels it stays as it was.
  for (int i = 0; i < levels; ++i) to_detail(*pyramid[i], *pyramid[i + 1]);
  return pyramid;
}

void oclBuildGaussianPyr_OnLayer0(Levels& cli_pyr, int levels) {
  QO_ASSERT(!cli_pyr.empty() && levels <= std::ssize(cli_pyr));
  check_type(cli_pyr[0]);
  // A negative `levels` means the whole pyramid; otherwise it counts levels including level 0, so
  // 3 fills levels 1 and 2.
  const size_t count = levels < 0 ? cli_pyr.size() : levels;
  for (size_t i = 1; i < count; ++i) oclPyrDown(cli_pyr[i - 1], cli_pyr[i]);
}

void oclBuildLaplacePyr_OnLayer0_down(Levels& cli_pyr, ClImage& down) {
  QO_ASSERT(cli_pyr.size() >= 2);
  oclBuildGaussianPyr_OnLayer0(cli_pyr);
  // Level 1 has to be copied out now, while it is still a reduced picture; the next step turns it
  // into detail.
  ocl_convert_16f_to_8u(cli_pyr[1], down);
  gaussian_to_laplacian(cli_pyr);
}

void oclMergeLaplacePyr(Levels& cli_pyr) { oclMergeLaplacePyr_uv(cli_pyr, false, 0, {}, 0); }

void oclMergeLaplacePyr_uv(Levels& cli_pyr, bool equalize, int level, const ClImage& ratio,
                           float uv_discount) {
  // Each level needs the merged level below it, hence coarse to fine. The size is made signed
  // before the subtraction, so a pyramid of one level starts at -1 and is left alone.
  for (int i = static_cast<int>(cli_pyr.size()) - 2; i >= 0; --i) {
    if (equalize && i == level) {
      // The equalising step must see the expansion before the level's own detail is added, which
      // from_detail() would do in one go. It therefore gets an image of its own.
      ClImage expansion(cli_pyr[i].dims(), cli_pyr[i].type);
      oclPyrUp(cli_pyr[i + 1], expansion);
      oclDetailEqualize_uv(expansion, ratio, expansion, uv_discount);
      ocl_add(cli_pyr[i], expansion, cli_pyr[i]);
    } else {
      from_detail(cli_pyr[i], cli_pyr[i + 1]);
    }
  }
}

}  // namespace qohdr
