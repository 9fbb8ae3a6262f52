/*
 * Prepares a camera frame for a network in four timed steps: shrink or stretch to the square,
 * convert to BGR, turn if asked, then normalise into RGB floats. The byte stages pass the image
 * back and forth between two buffers, and `out` is written only by the last step, after the checks
 * that can fail.
 */
#include "depurple/utils/network_input.h"

#include <vector>

#include "depurple/log.h"
#include "depurple/utils/geometry.h"
#include "depurple/utils/semi_planar_color.h"

namespace QoDeBlur {
namespace {

constexpr int kPixels = kNetworkSide * kNetworkSide;

// Each channel's mean level is taken off, and the rest divided by its standard deviation.
void normalise(const uint8_t* bgr, float* rgb) {
  for (int i = 0; i < 3 * kPixels; i += 3) {
    // Red is the third byte of a BGR pixel, so the channels are reversed here. A red of 255
    // becomes 131.32 * 0.01712534, about 2.249.
    rgb[i] = (bgr[i + 2] - 123.68f) * 0.01712534f;
    rgb[i + 1] = (bgr[i + 1] - 116.779f) * static_cast<float>(1 / 57.12);
    rgb[i + 2] = static_cast<float>((bgr[i] - 103.939) * (1 / 57.375));
  }
}

}  // namespace

bool preprocess(float* out, ConstYuv420sp frame, cv::Size size, int rotation, bool is_nv21) {
  if (!out || !frame.luma.data) return false;
  if (!frame.chroma.data) frame.chroma = {frame.luma.row(size.height), frame.luma.stride};
  if (std::min(frame.luma.stride, frame.chroma.stride) < size.width) return false;

  qoa_deblur::Stopwatch watch;
  const cv::Size square(kNetworkSide, kNetworkSide);
  std::vector<uint8_t> work(3 * kPixels), bgr(3 * kPixels);
  // NV12 pairs are swapped during the resize, so the conversion below can read V first for both
  // formats.
  if (!resizeYuv420sp(frame, size, work.data(), square, is_nv21)) return false;
  const double resize_ms = watch.lap_ms();

  nv21_to_bgr_neon({{work.data(), kNetworkSide}, {&work[kPixels], kNetworkSide}}, bgr.data(),
                   square);
  const double convert_ms = watch.lap_ms();

  if (rotation >= 1 && rotation <= 3) {
    constexpr decltype(&rotate90) kTurns[] = {rotate90, rotate180, rotate270};
    kTurns[rotation - 1](bgr.data(), work.data(), square, 3);
    // A turn cannot work in place, so it fills `work` and the swap makes that the current image.
    bgr.swap(work);
  }
  const double rotate_ms = watch.lap_ms();

  normalise(bgr.data(), out);
  qoa_deblur::log_line(qoa_deblur::kDebug,
                       "preprocess: resize=%f yuv2bgr=%f rotate=%f sub&scale=%f(ms)", resize_ms,
                       convert_ms, rotate_ms, watch.lap_ms());
  return true;
}

}  // namespace QoDeBlur
