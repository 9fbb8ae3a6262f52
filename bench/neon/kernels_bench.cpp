// The CPU kernels at 12 MP on one thread, each in turn with a rival: OpenCV's equivalent, or a
// plain copy that moves as many bytes. "ratio" is our time over the rival's.
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "bench/side_by_side.h"
#include "neon/arithmetic.h"
#include "neon/binning.h"
#include "neon/channel_extremes.h"
#include "neon/color.h"
#include "neon/convert.h"
#include "neon/detail_layer.h"
#include "neon/lookup.h"
#include "neon/mix.h"
#include "neon/morphology.h"
#include "neon/nv12.h"
#include "neon/threshold.h"

namespace qohdr::bench {
namespace {

// The order of declaration matters here too: clones, sums and the nv12 frame are made from members
// above them.
struct Images {
  cv::Mat y = random_frame(CV_8UC1), y2 = random_frame(CV_8UC1), y_out = random_frame(CV_8UC1);
  cv::Mat uv = random_frame(CV_8UC2, 2), uv2 = uv.clone(), uv_out = uv.clone();
  // OpenCV rounds the halves, so the weights run from 0 to 128: 255 / 2 = 127.5 becomes 128.
  cv::Mat weight = y / 2, uv_weight = random_frame(CV_8UC1, 2) / 2;
  cv::Mat bgr = random_frame(CV_8UC3), nv12 = bgr2yuv_neon(bgr);
  cv::Mat shorts = random_frame(CV_16SC1), shorts2 = shorts.clone(), shorts_out = shorts.clone();
  // Adding 1 keeps every divisor of divide_32F at 1 or more, so no division by zero enters the
  // timing.
  cv::Mat floats = random_frame(CV_32FC1), floats2 = floats + 1, floats_out = floats.clone();
  cv::Mat half = random_frame(CV_8UC1, 2), quarter = random_frame(CV_8UC1, 4);
  // A view of the first 256 bytes of y, not a copy. It stays constant because the benchmarks only
  // read y; an output written there would change the table as well.
  cv::Mat table = y.row(0).colRange(0, 256);
  cv::Mat out;  // for rivals that allocate
};

Images& m() {
  static Images images;
  return images;
}

// Reshaping to one channel gives headers three times as wide, 12000 x 3000, over the same pixels.
// The look-up therefore treats each primary as a byte of its own, and what it writes to flat lands
// in each, provided that flat is not reallocated.
cv::Mat brightened_bgr(const cv::Mat& bgr, const cv::Mat& table) {
  cv::Mat each(bgr.size(), bgr.type()), flat = each.reshape(1);
  LUT_8U_8U_neon(bgr.reshape(1), table, flat);
  return each;
}

void shrink(const cv::Mat& src, int factor) {
  cv::resize(src, m().out, src.size() / factor, 0, 0, cv::INTER_AREA);
}

SIDE_BY_SIDE(binning_by2, binning_by2_8UC1_neon(m().y, m().half), shrink(m().y, 2));
SIDE_BY_SIDE(binning_by4, binning_by4_8UC1_neon(m().y, m().quarter), shrink(m().y, 4));
SIDE_BY_SIDE(binning_by2_chroma, binning_by2_8UC2_neon(m().uv, m().uv_out), shrink(m().uv, 2));
SIDE_BY_SIDE(binning_by2_bgr, binning_by2_8UC3_neon(m().bgr), shrink(m().bgr, 2));
// The rival writes to a new image in every call, as ours returns one, so both pay for the
// allocation.
SIDE_BY_SIDE(yuv_to_bgr, yuv2bgr_neon(m().nv12),
             cv::cvtColor(m().nv12, cv::Mat(m().y.size(), CV_8UC3), cv::COLOR_YUV2BGR_NV12));
SIDE_BY_SIDE(bgr_to_yuv, bgr2yuv_neon(m().bgr, m().nv12),
             cv::cvtColor(m().bgr, m().out, cv::COLOR_BGR2YUV_I420));
// The luma of a frame's primaries each looked up in a table, against the conversions that it
// stands for: to BGR, the table, and back.
SIDE_BY_SIDE(luma_of_primaries_looked_up,
             m().out = luma_of_primaries_looked_up_neon(m().y, m().uv, m().table),
             m().out = nv12_luma(bgr2yuv_neon(brightened_bgr(yuv2bgr_neon(m().y, m().uv),
                                                             m().table))));
SIDE_BY_SIDE(look_up, LUT_8U_8U_neon(m().y, m().table, m().y_out),
             cv::LUT(m().y, m().table, m().y_out));
// OpenCV's threshold keeps values strictly above its limit, so 99 selects 100 and up. The result
// holds only 0 and 255, and it is what the dilations and the erosion below start from when the
// benchmarks run in order.
SIDE_BY_SIDE(binarization, binarization_8UC1_neon(m().y, m().y_out, 100, false, 255),
             cv::threshold(m().y, m().y_out, 99, 255, cv::THRESH_BINARY));
// Both sides work in place on y_out, so the white areas go on growing from turn to turn.
SIDE_BY_SIDE(dilate_3, dilate_rect_binary_8UC1(m().y_out, 255, 3),
             cv::dilate(m().y_out, m().y_out, cv::Mat::ones(3, 3, CV_8U)));
SIDE_BY_SIDE(erode_15, erode_rect_binary_8UC1(m().y_out, 255, 15),
             cv::erode(m().y_out, m().y_out, cv::Mat::ones(15, 15, CV_8U)));
// An even side has no centre pixel: OpenCV anchors it at 20, so the square reaches 20 pixels one
// way and 19 the other.
SIDE_BY_SIDE(dilate_40, dilate_rect_binary_8UC1(m().y_out, 255, 40),
             cv::dilate(m().y_out, m().y_out, cv::Mat::ones(40, 40, CV_8U)));
SIDE_BY_SIDE(add_8U, myqadd_8U(m().y, m().y2, m().y_out), cv::add(m().y, m().y2, m().y_out));
SIDE_BY_SIDE(add_16S, myadd_16S(m().shorts, m().shorts2, m().shorts_out),
             cv::add(m().shorts, m().shorts2, m().shorts_out));
SIDE_BY_SIDE(divide_32F, mydivide_32F(m().floats, m().floats2, m().floats_out),
             cv::divide(m().floats, m().floats2, m().floats_out));
SIDE_BY_SIDE(convert_8U_32F, convert_8U_to_32F(m().y, m().floats_out),
             m().y.convertTo(m().floats_out, CV_32F));
// With the offset of 128, shorts above 127 saturate: 100 becomes 228, but 200 becomes 255.
SIDE_BY_SIDE(convert_16S_8U, convert_16S_to_8U(m().shorts, m().y_out, 1, 128),
             m().shorts.convertTo(m().y_out, CV_8U, 1, 128));
SIDE_BY_SIDE(convert_32F_16S, convert_32F_to_16S(m().floats, m().shorts_out, 2, 1),
             m().floats.convertTo(m().shorts_out, CV_16S, 2, 1));

// Reads and writes, in all, as many bytes as that many luma planes hold.
void move_planes(double planes) {
  // Copying n bytes reads n and writes n, hence the half: 4 planes of 12 MB are a copy of 24 MB.
  // The float buffers hold 48 MB, so planes must not exceed 8.
  std::memcpy(m().floats_out.data, m().floats.data, m().y.total() * planes / 2);
}

SIDE_BY_SIDE(mix_luma, mix_8UC1(m().y, m().y2, m().weight, m().y_out), move_planes(4));
// A chroma plane is half a luma plane in bytes and its weight a quarter: two inputs, the weight
// and the output make 0.5 + 0.5 + 0.25 + 0.5 = 1.75.
SIDE_BY_SIDE(mix_chroma, mix_8UC2(m().uv, m().uv2, m().uv_weight, m().uv_out), move_planes(1.75));
SIDE_BY_SIDE(add_detail, add_8U_minus128_neon(m().y, m().y2, m().y_out), move_planes(3));
SIDE_BY_SIDE(scale_divide, myscaledivide_8U(m().y, 8, m().y_out), move_planes(2));
// Three interleaved channels read and one plane written make 4.
SIDE_BY_SIDE(channel_max, get_max_from_3channels_8u_neon(m().bgr, m().y_out), move_planes(4));

}  // namespace
}  // namespace qohdr::bench
