/*
 * Converts NV12 frames to BGR and back on the GPU, and changes their colours through 8-bit tables,
 * one for each channel or one for all. Each function that launches a kernel first asserts that its
 * images fit together, so a rejected call launches nothing. Kernels that write NV12 planes are
 * launched over the chroma, one sample of which goes with 2x2 luma pixels. The plain table
 * variants meet in recolor(), and both splits into colour planes in split_colors().
 */
#include "gpu/ops/color.h"

#include <array>

#include "gpu/launch.h"

namespace qohdr {
namespace {

// Blue, green and red.
using Planes = std::array<ClImage, 3>;

// Comparing the lumas is enough: each chroma plane is tied to its own luma by the NV12 check, so
// the two chroma planes then agree in size as well.
void check_frames(const ClImage& y, const ClImage& uv, const ClImage& dst_y,
                  const ClImage& dst_uv) {
  QO_ASSERT(is_nv12(y, uv) && is_nv12(dst_y, dst_uv) && same_size(y, dst_y));
}

// A null `lut` means a plain split. The three planes take the size of the luma, so each luma pixel
// gets its own blue, green and red.
void split_colors(const ClImage& y, const ClImage& uv, ClImage& b, ClImage& g, ClImage& r,
                  const ClImage* lut) {
  QO_ASSERT(is_nv12(y, uv) && have_type(CV_8UC1, b, g, r) && same_size(y, b, g, r));
  launch("kernel_yuv_to_splited_bgr", spans(y), y, uv, b, g, r, or_null(lut), y.dims());
}

// The offsets may be empty.
void recolor(const ClImage& y, const ClImage& uv, ClImage& dst_y, ClImage& dst_uv,
             const ClImage& lut_b, const ClImage& lut_g, const ClImage& lut_r,
             const Planes& offsets) {
  check_frames(y, uv, dst_y, dst_uv);
  QO_ASSERT(are_tables(CV_8UC1, lut_b, lut_g, lut_r));
  // Only the size of the first offset plane is passed, and it stands for all three, so the planes
  // must be of one size. They need not match the frame.
  launch("kernel_yuv2bgr_LUT_bgr2yuv", spans(uv), y, uv, dst_y, dst_uv, lut_b, lut_g, lut_r,
         or_null(offsets[0]), or_null(offsets[1]), or_null(offsets[2]), offsets[0].dims(),
         uv.dims());
}

}  // namespace

void ocl_yuv2bgr(const ClImage& y, const ClImage& uv, ClImage& bgr) {
  QO_ASSERT(is_nv12(y, uv) && bgr.type == CV_8UC3 && same_size(y, bgr));
  launch("kernel_yuv2bgr", strips(y), y, uv, bgr, y.dims());
}

void ocl_bgr2yuv(const ClImage& bgr, ClImage& res_y, ClImage& res_uv) {
  // The frame's sides must be even, since the luma has to be exactly twice the chroma.
  QO_ASSERT(is_nv12(res_y, res_uv) && bgr.type == CV_8UC3 && same_size(res_y, bgr));
  launch("kernel_bgr2yuv", spans(res_uv), bgr, res_y, res_uv, res_uv.dims());
}

void ocl_yuv_to_splited_bgr(const ClImage& y, const ClImage& uv, ClImage& b, ClImage& g,
                            ClImage& r) {
  split_colors(y, uv, b, g, r, nullptr);
}

void ocl_yuv_to_splited_bgr_lut(const ClImage& y, const ClImage& uv, ClImage& b, ClImage& g,
                                ClImage& r, const ClImage& lut) {
  QO_ASSERT(are_tables(CV_8UC1, lut));
  split_colors(y, uv, b, g, r, &lut);
}

void ocl_get_max_frome_3channels(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv,
                                 ClImage& cl_max) {
  QO_ASSERT(is_nv12(cl_ev0_y, cl_ev0_uv) && cl_max.type == CV_8UC1 && same_size(cl_ev0_y, cl_max));
  launch("kernel_get_max_frome_rgb_8u", spans(cl_max), cl_ev0_y, cl_ev0_uv, cl_max, cl_max.dims());
}

void ocl_yuv_bgr_lut_yuv(const ClImage& y, const ClImage& uv, ClImage& res_y, ClImage& res_uv,
                         std::span<const ClImage> luts) {
  QO_ASSERT(luts.size() == 3);
  // The empty braces make three empty offset planes, so that the tables alone change the colours.
  recolor(y, uv, res_y, res_uv, luts[0], luts[1], luts[2], {});
}

void ocl_yuv_bgr_lut_clipped_share_yuv(const ClImage& y, const ClImage& uv, ClImage& res_y,
                                       ClImage& res_uv, std::span<const ClImage> luts,
                                       std::span<const ClImage> shares, int clip) {
  check_frames(y, uv, res_y, res_uv);
  QO_ASSERT(luts.size() == 3 && are_tables(CV_8UC1, luts[0], luts[1], luts[2]));
  // The shares may have another size than the frame, but must agree among themselves, because the
  // kernel is told the size of the first alone.
  QO_ASSERT(shares.size() == 3 && have_type(CV_8UC1, shares[0], shares[1], shares[2]) &&
            same_size(shares[0], shares[1], shares[2]));
  // Keeps the clipping level within 1 to 255, the levels above black that an 8-bit channel can
  // hold.
  QO_ASSERT(clip > 0 && clip < 256);
  launch("kernel_yuv2bgr_LUT_clipped_share_bgr2yuv", spans(uv), y, uv, res_y, res_uv, luts[0],
         luts[1], luts[2], shares[0], shares[1], shares[2], shares[0].dims(), clip, uv.dims());
}

// ocl_clipped_cell_tails() accepts only a `tails` image of exactly this size, so allocate it from
// here.
cv::Size tail_cells(cv::Size frame) {
  return {covering(frame.width, kTailCell), covering(frame.height, kTailCell)};
}

void ocl_clipped_cell_tails(const ClImage& reference_y, const ClImage& reference_uv,
                            const ClImage& dark_y, const ClImage& dark_uv, const ClImage& still,
                            int binning, std::span<const ClImage> luts, int clip, ClImage& tails) {
  QO_ASSERT(is_nv12(reference_y, reference_uv) && is_nv12(dark_y, dark_uv) &&
            same_size(reference_y, dark_y));
  QO_ASSERT(luts.size() == 3 && are_tables(CV_8UC1, luts[0], luts[1], luts[2]));
  QO_ASSERT(clip > 0 && clip < 256);
  // Each half of a span lies on one of the map's pixels, which stand for the whole frame.
  QO_ASSERT(still.type == CV_8UC1 && binning > 0 && binning % (kSpanLength / 2) == 0);
  // The map's side may be the binned side or that rounded down to even: 3000 pixels binned by 8
  // give 375, and a map of 375 or 374 passes. A side of 4000 gives 500 either way.
  const auto stands_for = [binning](int binned_side, int side) {
    return binned_side == side / binning || binned_side == side / binning / 2 * 2;
  };
  QO_ASSERT(stands_for(still.width, reference_y.width) &&
            stands_for(still.height, reference_y.height));
  const cv::Size cells = tail_cells(reference_y.dims());
  // One element for each cell, holding nine signed 32-bit integers.
  QO_ASSERT(tails.type == CV_32SC(9) && tails.dims() == cells);
  // The launch is sized by the number of cells, not of pixels, as the result has one element per
  // cell.
  launch("kernel_clipped_cell_tails", groups(cells.area()), reference_y, reference_uv, dark_y,
         dark_uv, still, still.dims(), binning, luts[0], luts[1], luts[2], clip, tails, cells,
         reference_y.dims());
}

void ocl_yuv_lut_add_shift(const ClImage& src_y, const ClImage& src_uv, const ClImage& lut,
                           const cv::Mat& offsets, ClImage& dst_y, ClImage& dst_uv) {
  QO_ASSERT(offsets.type() == CV_8UC3 || offsets.type() == CV_8UC4);
  std::vector<cv::Mat> channels;
  cv::split(offsets, channels);
  // cv::split() keeps the channel order, so the first three planes serve as blue, green and red,
  // and a fourth channel is left out. One table serves all three colours.
  recolor(src_y, src_uv, dst_y, dst_uv, lut, lut, lut,
          {ClImage(channels[0]), ClImage(channels[1]), ClImage(channels[2])});
}

void ocl_get_dark(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv, ClImage& cl_dark_y,
                  ClImage& cl_dark_uv, const ClImage& cl_weight, const ClImage& cl_lutb,
                  const ClImage& cl_lutg, const ClImage& cl_lutr) {
  check_frames(cl_ev0_y, cl_ev0_uv, cl_dark_y, cl_dark_uv);
  QO_ASSERT(are_tables(CV_8UC1, cl_lutb, cl_lutg, cl_lutr));
  // The weight is looked up per luma pixel, so it needs the full size of the frame although the
  // launch runs over the chroma.
  QO_ASSERT(cl_weight.type == CV_8UC1 && same_size(cl_ev0_y, cl_weight));
  launch("kernel_getdark_8uc1", spans(cl_ev0_uv), cl_ev0_y, cl_ev0_uv, cl_dark_y, cl_dark_uv,
         cl_weight, cl_lutb, cl_lutg, cl_lutr, cl_ev0_uv.dims());
}

void ocl_reference_chroma_near_white(const ClImage& y, const ClImage& uv,
                                     const ClImage& prediction_y, ClImage& prediction_uv) {
  // `prediction_uv` is both input and result, while the luma of the prediction is only read. Both
  // frames must have the same size, so that their chroma samples correspond.
  check_frames(y, uv, prediction_y, prediction_uv);
  launch("kernel_reference_chroma_near_white", spans(uv), y, uv, prediction_y, prediction_uv,
         uv.dims());
}

void ocl_get_bright(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv, const ClImage& cl_lut,
                    ClImage& cl_bright_y, ClImage& cl_bright_uv) {
  check_frames(cl_ev0_y, cl_ev0_uv, cl_bright_y, cl_bright_uv);
  // One table serves the whole frame here, where ocl_get_dark() takes one for each colour.
  QO_ASSERT(are_tables(CV_8UC1, cl_lut));
  launch("kernel_getbright_8uc1", spans(cl_ev0_uv), cl_ev0_y, cl_ev0_uv, cl_bright_y, cl_bright_uv,
         cl_lut, cl_ev0_uv.dims());
}

void ocl_YUV_correct(const ClImage& cli_src_y, const ClImage& u_src, const ClImage& v_src,
                     ClImage& y_dst, ClImage& u_dst, ClImage& v_dst) {
  QO_ASSERT(have_type(kHalf, cli_src_y, u_src, v_src, y_dst, u_dst, v_dst));
  QO_ASSERT(same_size(cli_src_y, y_dst) && same_size(u_src, v_src, u_dst, v_dst));
  // The chroma comes as two separate half-float planes rather than an interleaved one, so the NV12
  // check does not apply and the ratio of 2 is checked here.
  QO_ASSERT(cli_src_y.dims() == u_src.dims() * 2);
  launch("kernel_yuv_correct", spans(u_src), cli_src_y, u_src, v_src, y_dst, u_dst, v_dst,
         u_src.dims());
}

}  // namespace qohdr
