// Each destination row is filtered down the columns into one row of sums, which is given its
// borders and then filtered along its length. No row depends on another.
#include "neon/pyramid_step.h"

#include <cstdlib>
#include <type_traits>
#include <vector>

#include "neon/rows.h"

namespace qohdr {
namespace {

// Sum is the narrowest type that holds 256 times an element.
template <typename T, typename Sum>
struct Step {
  template <int kBits>
  static T normalize(Sum sum) {
    if constexpr (std::is_floating_point_v<T>) {
      return sum * (1.0f / (1 << kBits));
    } else {
      // Adding half the divisor rounds to nearest, with halves going up: for kBits = 8, 384 gives
      // 2 and -384 gives -1. For uint8_t the largest value here is 255 * 256 + 128 = 65408, which
      // still fits uint16_t.
      return static_cast<T>(static_cast<Sum>(sum + (1 << (kBits - 1))) >> kBits);
    }
  }

  // The weights 1, 4, 6, 4, 1 add up to 16, so a pass down and a pass along scale by 256, which
  // normalize<8> takes out.
  static constexpr auto five_taps = [](Sum a, Sum b, Sum c, Sum d, Sum e) -> Sum {
    return 6 * c + 4 * (b + d) + a + e;
  };
  // Doubling the size sets source samples two apart, so the five taps meet either three samples at
  // 1, 6, 1 or two at 4, 4. Both add up to 8, hence 64 for two passes and normalize<6>.
  static constexpr auto on_sample = [](Sum a, Sum b, Sum c) -> Sum { return a + 6 * b + c; };
  static constexpr auto between_samples = [](Sum a, Sum b) -> Sum { return 4 * (a + b); };

  static T reduce_at(const Sum* s) {
    return normalize<8>(five_taps(s[-2], s[-1], s[0], s[1], s[2]));
  }

  static void reduce_row(const Sum* sums, int cols, T* out) {
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < cols; ++x) out[x] = reduce_at(sums + 2 * x);
  }

  static void expand_row(const Sum* sums, int pairs, T* out) {
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < pairs; ++x) {
      out[2 * x] = normalize<6>(on_sample(sums[x - 1], sums[x], sums[x + 1]));
      out[2 * x + 1] = normalize<6>(between_samples(sums[x], sums[x + 1]));
    }
  }

  static void down(const cv::Mat& src, cv::Mat& dst, int border) {
    const int cols = src.cols;
    // Column x is centred on source column 2 * x, which exists for the first (cols + 1) / 2
    // columns. A source 4 wide with a destination 3 wide leaves one over; centred on 4, it would
    // read sums[6], beyond the margin.
    const int centred_cols = std::min(dst.cols, (cols + 1) / 2);
    // The border mode has to map an index outside the image to one inside, as BORDER_REFLECT_101
    // does; the columns below rely on this too.
    const auto row = [&](int y) { return src.ptr<T>(cv::borderInterpolate(y, src.rows, border)); };
    neon::for_each_band(dst.rows, src.total(), [&](int begin, int end) {
      // Scratch of this band alone, with two entries of margin on either side for the outer taps.
      std::vector<Sum> padded(cols + 4);
      Sum* sums = padded.data() + 2;
      for (int y = begin; y < end; ++y) {
        neon::map_row(sums, cols, five_taps, row(2 * y - 2), row(2 * y - 1), row(2 * y),
                      row(2 * y + 1), row(2 * y + 2));
        // The margins copy finished sums, so they can be filled only after the pass down the
        // columns.
        for (int x : {-2, -1, cols, cols + 1})
          sums[x] = sums[cv::borderInterpolate(x, cols, border)];
        T* out = dst.ptr<T>(y);
        reduce_row(sums, centred_cols, out);
        // A column beyond the source is centred on the last pixel.
        if (dst.cols > centred_cols) out[centred_cols] = reduce_at(sums + cols - 1);
      }
    });
  }

  static void up(const cv::Mat& src, cv::Mat& dst) {
    const int cols = src.cols;
    const int pairs = dst.cols / 2;
    // Row -1 is mirrored to row 1, while rows past the end repeat the last one.
    const auto row = [&](int y) { return src.ptr<T>(std::min(std::abs(y), src.rows - 1)); };
    neon::for_each_band(dst.rows, dst.total(), [&](int begin, int end) {
      // One entry of margin in front and two behind; the second is read when dst has 2 * cols + 1
      // columns.
      std::vector<Sum> padded(cols + 3);
      Sum* sums = padded.data() + 1;
      for (int y = begin; y < end; ++y) {
        // A height of 2 * src.rows + 1 ends in a row without a source row of its own: for 3 source
        // rows and y = 6, 3 is brought back to 2.
        const int source = std::min(y / 2, src.rows - 1);
        if (y % 2 == 0) {
          neon::map_row(sums, cols, on_sample, row(source - 1), row(source), row(source + 1));
        } else {
          neon::map_row(sums, cols, between_samples, row(source), row(source + 1));
        }
        sums[cols] = sums[cols + 1] = sums[cols - 1];
        // This must follow the line above: with a single column, sums[1] is margin that was only
        // just filled.
        sums[-1] = sums[1];
        T* out = dst.ptr<T>(y);
        expand_row(sums, pairs, out);
        if (dst.cols % 2) {
          out[2 * pairs] = normalize<6>(on_sample(sums[pairs - 1], sums[pairs], sums[pairs + 1]));
        }
      }
    });
  }
};

// The Step handed to the action carries no data; its type alone selects the arithmetic.
template <typename Action>
void with_step_of_depth(int depth, Action action) {
  switch (depth) {
    case CV_8U:
      return action(Step<uint8_t, uint16_t>());
    case CV_8S:
      return action(Step<int8_t, int16_t>());
    case CV_16S:
      return action(Step<int16_t, int32_t>());
    case CV_32S:
      return action(Step<int32_t, int32_t>());
    default:
      QO_ASSERT(depth == CV_32F);
      return action(Step<float, float>());
  }
}

}  // namespace

// dst comes allocated with the source's depth, and its size decides the output: a source 5 wide
// allows 2 or 3 columns.
void pyrDown_(const cv::Mat& _src, cv::Mat& dst, int borderType) {
  const cv::Size ssize = _src.size(), dsize = dst.size();
  const int cn = _src.channels();
  QO_ASSERT(!_src.empty());
  QO_ASSERT(cn == 1);
  // clang-format off
  QO_ASSERT(ssize.width > 0 && ssize.height > 0 && std::abs(dsize.width*2 - ssize.width) <= 2 &&
            std::abs(dsize.height*2 - ssize.height) <= 2);
  // clang-format on
  with_step_of_depth(_src.depth(), [&](auto step) { step.down(_src, dst, borderType); });
}

// dst comes allocated here too: 3 source columns allow 5, 6 or 7.
void pyrUp_(const cv::Mat& src, cv::Mat& dst) {
  const cv::Size ssize = src.size(), dsize = dst.size();
  const int cn = src.channels();
  QO_ASSERT(cn == 1);
  // clang-format off
  QO_ASSERT(std::abs(dsize.width - ssize.width*2) == dsize.width % 2 &&
            std::abs(dsize.height - ssize.height*2) == dsize.height % 2);
  // clang-format on
  QO_ASSERT(dst.empty() || !src.empty());
  with_step_of_depth(src.depth(), [&](auto step) { step.up(src, dst); });
}

}  // namespace qohdr
