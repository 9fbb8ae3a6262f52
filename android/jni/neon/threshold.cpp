/*
 * Each kernel checks its images, states its test as a rule for one element and lets map_elements
 * apply that rule row by row, over several cores when the image is large. The thresholds share
 * select_band, while the other kernels bring rules of their own. Where shaped_like is used, the
 * destination alone sets the size of the walk, and the sources are viewed in its shape.
 */
#include "neon/threshold.h"

#include "neon/checks.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

using neon::element_count;
using neon::map_elements;

// The start of a continuous source, in the shape of the destination.
cv::Mat shaped_like(const cv::Mat& src, const cv::Mat& dst) {
  // A source may hold more elements than the destination, and the surplus is ignored: 4 x 6
  // single-channel elements can serve a 2 x 4 destination of three channels. The result borrows
  // src's pixels without owning them, so src must outlive it. Rows are cut anew from one run of
  // memory, hence the need for continuity.
  QO_ASSERT(element_count(src) >= element_count(dst));
  return cv::Mat(dst.size(), CV_MAKETYPE(src.depth(), dst.channels()), src.data);
}

template <typename Src, typename Dst>
void select_band(const cv::Mat& src, cv::Mat& dst, Src low, Src high, Dst inside, Dst outside) {
  // Both bounds belong to the range; if low exceeds high, every element becomes outside.
  const auto rule = [=](Src x) { return x >= low && x <= high ? inside : outside; };
  map_elements<Dst, Src>(dst, rule, src);
}

}  // namespace

void binarization_8UC1_neon(const cv::Mat& src, cv::Mat& dst, int thre, bool inverse,
                            int NON_ZERO_VAL) {
  // Equal sizes let rows pair up directly, so neither image has to be continuous here.
  QO_ASSERT(src.size() == dst.size());
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(dst.type() == CV_8UC1);
  QO_ASSERT(thre >= 0 && thre <= 255);
  QO_ASSERT(NON_ZERO_VAL >= 1 && NON_ZERO_VAL <= 255);
  // The checks above keep these ints within 0..255, so narrowing them to uint8_t changes nothing.
  // A thre of 100 selects 100..255, or 0..100 when inverse.
  select_band<uint8_t, uint8_t>(src, dst, inverse ? 0 : thre, inverse ? thre : 255, NON_ZERO_VAL,
                                0);
}

void mythreshold_16S(const cv::Mat& src, cv::Mat& dst, int16_t low, int16_t high, int16_t inside,
                     int16_t outside) {
  QO_ASSERT_CONTINUOUS(src, dst);
  QO_ASSERT_DEPTHS(src, CV_16S, dst, CV_16S);
  select_band(shaped_like(src, dst), dst, low, high, inside, outside);
}

void mythreshold_8U(const cv::Mat& src, cv::Mat& dst, uint8_t low, uint8_t high, uint8_t inside,
                    uint8_t outside) {
  QO_ASSERT_CONTINUOUS(src, dst);
  QO_ASSERT_DEPTHS(src, CV_8U, dst, CV_8U);
  select_band(shaped_like(src, dst), dst, low, high, inside, outside);
}

void mythreshold_8S(const cv::Mat& src, cv::Mat& dst, int8_t low, int8_t high, uint8_t inside,
                    uint8_t outside) {
  QO_ASSERT_CONTINUOUS(src, dst);
  QO_ASSERT_DEPTHS(src, CV_8S, dst, CV_8U);
  select_band(shaped_like(src, dst), dst, low, high, inside, outside);
}

void agt0_beq0_8U(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst, uint8_t if_true,
                  uint8_t otherwise) {
  QO_ASSERT_CONTINUOUS(a, b);
  QO_ASSERT(dst.isContinuous());
  QO_ASSERT_DEPTHS(a, CV_8U, b, CV_8U);
  QO_ASSERT(dst.depth() == CV_8U);
  const auto rule = [=](uint8_t x, uint8_t y) { return x > 0 && y == 0 ? if_true : otherwise; };
  map_elements<uint8_t, uint8_t, uint8_t>(dst, rule, shaped_like(a, dst), shaped_like(b, dst));
}

void min_if_mask_gt_0(const cv::Mat& mask, int16_t value, cv::Mat& dst) {
  QO_ASSERT_CONTINUOUS(mask, dst);
  QO_ASSERT_SAME_SHAPE(mask, dst);
  QO_ASSERT_DEPTHS(mask, CV_8U, dst, CV_16S);
  const auto rule = [value](uint8_t set, int16_t x) { return set ? std::min(x, value) : x; };
  // dst is also a source: each element is read before it is overwritten, and one outside the mask
  // gets its own value back.
  map_elements<int16_t, uint8_t, int16_t>(dst, rule, mask, dst);
}

void add_if_mask_gt_0(const cv::Mat& mask, int16_t value, cv::Mat& dst) {
  QO_ASSERT_CONTINUOUS(mask, dst);
  QO_ASSERT_SAME_SHAPE(mask, dst);
  QO_ASSERT_DEPTHS(mask, CV_8U, dst, CV_16S);
  // The sum is an int; map_row's cast to int16_t wraps it, so 32767 + 1 gives -32768.
  const auto rule = [value](uint8_t set, int16_t x) { return set ? x + value : x; };
  map_elements<int16_t, uint8_t, int16_t>(dst, rule, mask, dst);
}

}  // namespace qohdr
