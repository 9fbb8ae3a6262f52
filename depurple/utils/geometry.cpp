/*
 * Scales semi-planar frames, turns packed images and works out block-aligned sizes. The resize
 * first finds where each destination column and row falls in the source; luma blends the four
 * pixels around that place, while chroma reuses the same lists and copies one pair unblended. The
 * turns wrap the caller's memory in OpenCV headers, and alignment handles width and height
 * independently.
 */
#include "depurple/utils/geometry.h"

#include <climits>
#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "depurple/log.h"

namespace QoDeBlur {
namespace {

using qoa_deblur::kDebug;
using qoa_deblur::log_line;

// A place between source pixels `index` and `index + 1`.
struct Tap {
  int index;
  float fraction;
};

// Places start at 0 and stop short of the last source pixel. From 4 to 6 the scale is 0.5, so the
// last place is 2.5: index 2, fraction 0.5. Needs a `src_extent` of at least 2.
std::vector<Tap> taps(int src_extent, int dst_extent) {
  const float scale = static_cast<float>(src_extent - 1) / static_cast<float>(dst_extent);
  std::vector<Tap> all(dst_extent);
  for (int i = 0; i < dst_extent; ++i) {
    const float place = scale * static_cast<float>(i);
    // Should rounding carry a place onto the last pixel, this keeps `index + 1` inside the source
    // and the fraction becomes 1.
    const int index = std::min(static_cast<int>(place), src_extent - 2);
    all[i] = {index, place - static_cast<float>(index)};
  }
  return all;
}

float mix(float a, float b, float fraction) { return std::fma(b, fraction, a * (1 - fraction)); }

void rotate(const uint8_t* src, uint8_t* dst, cv::Size size, int channels, cv::RotateFlags turn) {
  if (size.empty() || (channels != 1 && channels != 3)) return;
  // A quarter turn of 4 x 2 gives 2 x 4. With any other size or type cv::rotate would allocate its
  // own output and leave `dst` untouched.
  const cv::Size turned = turn == cv::ROTATE_180 ? size : cv::Size(size.height, size.width);
  cv::rotate(cv::Mat(size, CV_8UC(channels), const_cast<uint8_t*>(src)),
             cv::Mat(turned, CV_8UC(channels), dst), turn);
}

void align_side(int extent, int& aligned, int step, int block_length, const char* name) {
  // The 64-bit start keeps the sum from overflowing. For extent 1000, step 400 and length 512 the
  // ends are 512, 912 and 1312, so 1312 is taken.
  for (int64_t start = 0; start <= INT_MAX && start + block_length <= INT_MAX; start += step) {
    const int end = static_cast<int>(start + block_length);
    log_line(kDebug, "startX: %d , endX: %d", static_cast<int>(start), end);
    if (end >= extent) {
      aligned = end;
      log_line(kDebug, "%s = %d", name, aligned);
      return;
    }
    // Such a step would never move forward, so only the block at 0 is tried.
    if (step < 1) return;
  }
}

}  // namespace

bool resizeYuv420sp(ConstYuv420sp src, cv::Size src_size, uint8_t* dst, cv::Size dst_size,
                    bool keep_chroma_order) {
  if ((src_size / 2).empty() || dst_size.empty()) return false;
  const std::vector<Tap> columns = taps(src_size.width, dst_size.width);
  const std::vector<Tap> rows = taps(src_size.height, dst_size.height);
  for (const auto [y, down] : rows) {
    const uint8_t *upper = src.luma.row(y), *lower = src.luma.row(y + 1);
    for (const auto [x, right] : columns) {
      *dst++ = static_cast<uint8_t>(
          mix(mix(upper[x], upper[x + 1], right), mix(lower[x], lower[x + 1], right), down));
    }
  }

  const int first = keep_chroma_order ? 0 : 1;
  for (int y = 0; y + 1 < dst_size.height; y += 2, dst += dst_size.width) {
    // The luma index is halved again in ChromaRow: column index 17 uses pair 8.
    const ChromaRow chroma(src.chroma, src_size / 2, rows[y].index);
    for (int x = 0; x + 1 < dst_size.width; x += 2) {
      const uint8_t* pair = chroma.pair_at(columns[x].index);
      dst[x] = pair[first];
      dst[x + 1] = pair[1 - first];
    }
  }
  return true;
}

void rotate90(const uint8_t* src, uint8_t* dst, cv::Size size, int channels) {
  rotate(src, dst, size, channels, cv::ROTATE_90_CLOCKWISE);
}

void rotate180(const uint8_t* src, uint8_t* dst, cv::Size size, int channels) {
  rotate(src, dst, size, channels, cv::ROTATE_180);
}

void rotate270(const uint8_t* src, uint8_t* dst, cv::Size size, int channels) {
  rotate(src, dst, size, channels, cv::ROTATE_90_COUNTERCLOCKWISE);
}

void getAlignedSize(cv::Size origin, cv::Size& aligned, int step, int block_length) {
  log_line(kDebug,
           "originW: %d , originY: %d , alignedW: %d, alignedY: %d , step: %d , block_length: %d , "
           "INT_MAX: %d",
           origin.width, origin.height, aligned.width, aligned.height, step, block_length, INT_MAX);
  align_side(origin.width, aligned.width, step, block_length, "alignedW");
  align_side(origin.height, aligned.height, step, block_length, "alignedY");
}

}  // namespace QoDeBlur
