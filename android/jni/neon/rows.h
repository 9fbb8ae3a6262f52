// The kernels are plain loops over rows, written so that the compiler turns them into vector code.
// This is what they share: typed access, the split of an image over cores, the element-wise walk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <opencv2/core.hpp>

#include "support/check.h"

// Promises that no iteration of the next loop reads what another one writes. That also holds when
// the destination is a source, where the compiler's own overlap test would pick its scalar loop.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpass-failed"  // it is a promise, not a demand
#define QO_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#else
#define QO_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#endif

namespace qohdr::neon {

// Bytes in one element of the depths CV_8U to CV_32F, or in one pixel of their two-channel types.
size_t bytesize(int code);

// A row's elements, once their size is known to be that of T.
template <typename T>
T* safep(const cv::Mat& mat, int row) {
  T* p = reinterpret_cast<T*>(mat.data + row * mat.step[0]);
  QO_ASSERT(sizeof(*p) == bytesize(mat.depth()));
  return p;
}

// Unlike cv::saturate_cast, this vectorises.
template <typename Narrow, typename Wide>
constexpr Narrow saturate(Wide value) {
  using Limits = std::numeric_limits<Narrow>;
  const Wide at_least_min = value < Limits::min() ? Wide{Limits::min()} : value;
  return static_cast<Narrow>(at_least_min > Limits::max() ? Wide{Limits::max()} : at_least_min);
}

// A job of fewer elements runs on the calling thread: below, waking the cores costs more.
constexpr size_t kMinBandedElements = 2'000'000;
constexpr size_t kBandElements = 250'000;  // about, in each band of a larger one

// Where the bands of a job run. OpenCV's workers take up a kernel's short bands the fastest, but
// OpenCV runs a loop that starts while another one runs on a single core: a long job in one of
// two lanes that run side by side gives its bands to the capture's workers instead. While it
// waits for them, the caller runs whatever the capture's queue holds, not only its own bands: a
// job given to kCapture must not hold a lock that another queued task may take.
enum class Workers { kOpenCv, kCapture };

// Calls body(begin, end) on bands that cover the rows 0..rows - 1: on several cores when the job,
// which touches that many elements in all, is large enough to gain by it.
void for_each_band(int rows, size_t elements, const std::function<void(int, int)>& body,
                   Workers workers = Workers::kOpenCv);

// Calls body(begin, end) on `bands` bands of nearly equal height that cover the rows 0..rows - 1,
// side by side on the capture's workers.
void side_by_side_bands(int rows, int bands, const std::function<void(int, int)>& body);

inline size_t element_count(const cv::Mat& mat) { return mat.total() * mat.channels(); }

// Calls body(y) for each row of the image, as for_each_band does.
template <typename Body>
void for_each_row(const cv::Mat& image, Body body) {
  for_each_band(image.rows, element_count(image), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) body(y);
  });
}

// dst[i] = rule(src[i]...) for i below count.
template <typename Dst, typename Rule, typename... Src>
void map_row(Dst* dst, int count, Rule rule, const Src*... src) {
  QO_INDEPENDENT_ITERATIONS
  for (int i = 0; i < count; ++i) dst[i] = static_cast<Dst>(rule(src[i]...));
}

// The same for whole images of one size and channel count, given their element types.
template <typename Dst, typename... Src, typename Rule, typename... Mats>
void map_elements(cv::Mat& dst, Rule rule, const Mats&... src) {
  for_each_row(dst, [&](int y) {
    map_row(safep<Dst>(dst, y), dst.cols * dst.channels(), rule, safep<const Src>(src, y)...);
  });
}

}  // namespace qohdr::neon
