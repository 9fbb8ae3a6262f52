/*
 * Runs the kernels of contrast equalization. One call counts a histogram, from which the caller
 * makes a table, and another maps the image through that table. The chroma step stands apart and
 * needs only the ratio by which luma grew.
 */
#include "gpu/ops/equalize.h"

#include <algorithm>

#include "gpu/launch.h"

namespace qohdr {

void ocl_calc_clhe_hist(const ClImage& cli_img, ClImage& cli_hist, int interval_multiply,
                        int interval_n) {
  constexpr int kMaxThreads = 1024;  // each has a histogram of its own, so none waits for another
  QO_ASSERT(cli_img.type == kHalf);
  QO_ASSERT(cli_hist.type == CV_32FC1);
  QO_ASSERT(cli_hist.dims().area() >= interval_n);
  // An image of 3000 rows is shared among 1024 threads, one of 600 rows among 600. Each thread
  // counts into its own row of hist_big, and the second kernel adds the rows up bin by bin.
  const int threads = std::min(cli_img.height, kMaxThreads);
  ClImage hist_big(interval_n, threads, CV_32SC1);
  hist_big.set_to_zero();
  launch("kernel_calc_clhe_hist1", tasks(threads), cli_img, hist_big, interval_multiply, interval_n,
         threads, cli_img.dims());
  launch("kernel_calc_clhe_hist2", tasks(interval_n), hist_big, cli_hist, interval_n, threads);
  ocl_finish();
}

// `interval_multiply` must be the one that the histogram was counted with, or values meet the
// entries of other bins: at 4, 10.3 falls in bin 41.
void ocl_apply_clhe_wide(ClImage& cli_img, int interval_multiply, const ClImage& pdf, int bins,
                         float img_min, float img_max) {
  QO_ASSERT(cli_img.type == kHalf);
  QO_ASSERT(pdf.type == CV_32FC1 && bins > 0 && pdf.dims().area() >= bins);
  launch("kernel_apply_clhe_wide", spans(cli_img), cli_img, img_min, img_max, interval_multiply,
         pdf, bins, cli_img.dims());
}

// With a ratio of 1.5 and a discount of 0.5 chroma is scaled by 1.25, so 148 becomes 153.
void oclDetailEqualize_uv(const ClImage& src, const ClImage& ratio, ClImage& dst,
                          float uv_discount) {
  QO_ASSERT(have_type(kHalf, src, ratio, dst) && same_size(src, ratio, dst));
  launch("kernel_equalize_uv", spans(dst), src, ratio, dst, uv_discount, dst.dims());
}

}  // namespace qohdr
