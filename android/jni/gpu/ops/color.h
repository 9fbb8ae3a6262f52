// Full-range BT.601 conversions of NV12 frames, and recolouring through 8-bit tables. A 2x2 block
// gets the mean chroma of its pixels. A recoloured frame may be written over its source.
#pragma once

#include <span>

#include "gpu/cl_image.h"

namespace qohdr {

// To and from CV_8UC3.
void ocl_yuv2bgr(const ClImage& y, const ClImage& uv, ClImage& bgr);
// No capture calls this; its tests do.
void ocl_bgr2yuv(const ClImage& bgr, ClImage& res_y, ClImage& res_uv);
// To three planes, as they are or through one table.
// No capture calls these; their tests do.
void ocl_yuv_to_splited_bgr(const ClImage& y, const ClImage& uv, ClImage& b, ClImage& g,
                            ClImage& r);
void ocl_yuv_to_splited_bgr_lut(const ClImage& y, const ClImage& uv, ClImage& b, ClImage& g,
                                ClImage& r, const ClImage& lut);
// The largest of B, G and R at each pixel.
void ocl_get_max_frome_3channels(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv,
                                 ClImage& cl_max);

// B, G and R each pass through one of the three tables.
void ocl_yuv_bgr_lut_yuv(const ClImage& y, const ClImage& uv, ClImage& res_y, ClImage& res_uv,
                         std::span<const ClImage> luts);
// As ocl_yuv_bgr_lut_yuv(), but a channel whose level clips, from `clip` on, takes the step of its
// table above the entry at clip - 1 only by the pixel's share: the mean of the three `shares`
// (small maps, 255 for the whole step, stretched over the frame) by the squares of the pixel's
// steps in the channels that clip.
void ocl_yuv_bgr_lut_clipped_share_yuv(const ClImage& y, const ClImage& uv, ClImage& res_y,
                                       ClImage& res_uv, std::span<const ClImage> luts,
                                       std::span<const ClImage> shares, int clip);
// The side of a cell of ocl_clipped_cell_tails(), in pixels: TAIL_CELL of the kernels.
inline constexpr int kTailCell = 32;
// The cells across and down a frame of `frame` size, those at the right and bottom edges short
// where a side is not a multiple of kTailCell.
cv::Size tail_cells(cv::Size frame);
// Of each cell of kTailCell pixels, and of B, G and R, over the pixels that `still` marks: the
// reference's pixels whose level clips, as ocl_yuv_bgr_lut_clipped_share_yuv() takes them; the sum
// of their steps; and the sum of the dark frame's brightest table entries, as many as clip.
// `still` (CV_8UC1) is the frame binned by `binning`, a multiple of 4, its sides perhaps rounded
// down to even numbers. `tails` is CV_32SC(9) of tail_cells() size, a pixel for each cell, the
// three sums of B, then of G and of R.
void ocl_clipped_cell_tails(const ClImage& reference_y, const ClImage& reference_uv,
                            const ClImage& dark_y, const ClImage& dark_uv, const ClImage& still,
                            int binning, std::span<const ClImage> luts, int clip, ClImage& tails);
// B, G and R pass through one table and are then moved by (offset - 128). `offsets` is a small
// 8-bit BGR or BGRA picture, stretched over the frame.
void ocl_yuv_lut_add_shift(const ClImage& src_y, const ClImage& src_uv, const ClImage& lut,
                           const cv::Mat& offsets, ClImage& dst_y, ClImage& dst_uv);

// Mixes the reference, passed through a table for each of B, G and R, into the dark frame. The
// weight has the luma's size: 0 keeps the dark frame's pixel, 128 replaces it. Where the
// reference is nearly clipped it only sets bounds, within which the dark frame keeps its colour.
void ocl_get_dark(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv, ClImage& cl_dark_y,
                  ClImage& cl_dark_uv, const ClImage& cl_weight, const ClImage& cl_lutb,
                  const ClImage& cl_lutg, const ClImage& cl_lutr);
// Where the reference nears white, a prediction of another exposure through tables for B, G and R
// takes the reference's hue instead of its own, at the saturation that the reference shows for its
// luma: wholly from a brightest channel of 245, but not where the reference is white.
void ocl_reference_chroma_near_white(const ClImage& y, const ClImage& uv,
                                     const ClImage& prediction_y, ClImage& prediction_uv);
// Luma passes through the table, and chroma grows with it.
void ocl_get_bright(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv, const ClImage& cl_lut,
                    ClImage& cl_bright_y, ClImage& cl_bright_uv);

// Brings half-float planes, U and V of half the size, into the BGR gamut: luma is clamped, and
// chroma shrinks as far as it must.
// No capture calls this; its tests do.
void ocl_YUV_correct(const ClImage& cli_src_y, const ClImage& u_src, const ClImage& v_src,
                     ClImage& y_dst, ClImage& u_dst, ClImage& v_dst);

}  // namespace qohdr
