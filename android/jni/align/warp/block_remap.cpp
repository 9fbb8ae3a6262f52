/*
 * Moves an image by one whole-pixel vector per block and hides the seams by blending. Each entry
 * point picks a pixel type and a Layout for remap_blocks(), which checks the images and gives
 * every output row its own RowRemap. That object chooses the two nearest block rows and their
 * weights once, then walks the row from left to right in runs. For each run it fetches the source
 * pixels that the surrounding blocks' vectors point to and mixes those pixels, not the vectors.
 */
#include "align/warp/block_remap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "neon/rows.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// What a run reads beyond the image. kClamp shifts the whole run back inside, so it still holds
// neighbouring pixels in order instead of repeating the edge pixel.
enum class Border { kMirror, kClamp };

// Which block column moves the pixels that are left over at the end of a row.
enum class EndColumn { kOwn, kLast };

struct Layout {
  int block;  // side of a block, in pixels
  int channels = 1;
  // For 8-bit pixels 256 is the limit: 255 * 256 = 65280 still fits the 16-bit Sum.
  int weight_sum = 256;
  Border border = Border::kClamp;
  bool half_runs = true;  // whether a row starts and ends with runs of half a block
  EndColumn tail = EndColumn::kLast;
  EndColumn remainder = EndColumn::kLast;
};

constexpr Layout kLuma = {
    .block = 16, .border = Border::kMirror, .tail = EndColumn::kOwn, .remainder = EndColumn::kOwn};
constexpr Layout kChroma = {
    .block = 8, .channels = 2, .border = Border::kMirror, .remainder = EndColumn::kOwn};
constexpr Layout kPlain8Bit = {.block = 8, .half_runs = false};
constexpr Layout kPlain10Bit = {.block = 8, .weight_sum = 64};
constexpr Layout kPlain14Bit = {.block = 8};

// The weights of the four blocks (upper left, upper right, lower left, lower right) along one row.
template <Layout kLayout>
using RowWeights = std::array<std::array<uint16_t, kLayout.block * kLayout.channels>, 4>;

// By rows below the upper blocks' centres. Each four weights add up to the layout's sum exactly.
template <Layout kLayout>
constexpr auto kWeights = [] {
  constexpr int kSpan = 2 * kLayout.block;  // between two centres, in half pixels
  // Rounds to nearest. With block 8 and sum 64, the pixel next to the upper left centre gets
  // 56.25, 3.75, 3.75 and 0.25, stored as 56, 4, 4 and 0, which add up to 64.
  const auto weight = [](int along_y, int along_x) {
    constexpr int kArea = kSpan * kSpan;
    return static_cast<uint16_t>((along_y * along_x * kLayout.weight_sum + kArea / 2) / kArea);
  };
  std::array<RowWeights<kLayout>, kLayout.block> table{};
  for (int fy = 0; fy < kLayout.block; ++fy) {
    for (int lane = 0; lane < kLayout.block * kLayout.channels; ++lane) {
      // A centre lies on the border between two pixels, so distances to pixel middles are odd
      // numbers of half pixels. The channels of one pixel share their weights.
      const int down = 2 * fy + 1;
      const int right = 2 * (lane / kLayout.channels) + 1;
      table[fy][0][lane] = weight(kSpan - down, kSpan - right);
      table[fy][1][lane] = weight(kSpan - down, right);
      table[fy][2][lane] = weight(down, kSpan - right);
      table[fy][3][lane] = weight(down, right);
    }
  }
  return table;
}();

// Produces one output row, in runs of pixels that lie between the same four block centres.
template <typename T, Layout kLayout>
class RowRemap {
 public:
  RowRemap(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy, int y,
           bool keep_row_parity)
      : src_(src),
        out_(dst.ptr<T>(y)),
        y_(y),
        keep_row_parity_(keep_row_parity),
        last_column_(dx.cols - 1),
        weights_(kWeights<kLayout>[(y + kHalf) % kBlock]) {
    // With block 16, row 30 lies between the centres at 24 and 40: below is 2, the block rows are
    // 1 and 2, and the weights are those of row 6. Above the first centre and below the last, both
    // sides clamp to the same block row.
    const int below = (y + kHalf) / kBlock;
    for (const int side : {0, 1}) {
      const int row = std::clamp(below - 1 + side, 0, dx.rows - 1);
      dx_[side] = dx.ptr<int>(row);
      dy_[side] = dy.ptr<int>(row);
    }
  }

  void produce() const {
    const int width = src_.cols;
    int x = 0;
    // Left of the first centre there is only column 0 to follow.
    for (constexpr int kHead = kLayout.half_runs ? kHalf : 1; x < kHalf; x += kHead) {
      blend<kHead>(x, 0, 0);
    }
    // From here each run starts at a block's centre and ends at the next. A luma row of 50 pixels
    // splits into 0-7, 8-23, 24-39 and 40-47, then 48 and 49 singly.
    for (; x + kBlock <= width; x += kBlock) {
      const int column = own_column(x);
      blend<kBlock>(x, column, std::min(column + 1, last_column_));
    }
    for (; kLayout.half_runs && x + kHalf <= width; x += kHalf) blend_end<kHalf>(x, kLayout.tail);
    // In an image of even width, a clamped pair starts at column 0 or width - 2, both even. So an
    // even vector that leads over the edge still yields columns of the right parity, which a
    // single pixel clamped to width - 1 might not.
    for (; keep_row_parity_ && x + 2 <= width; x += 2) blend_end<2>(x, kLayout.remainder);
    for (; x < width; ++x) blend_end<1>(x, kLayout.remainder);
  }

 private:
  static constexpr int kBlock = kLayout.block;
  static constexpr int kHalf = kBlock / 2;
  static constexpr int kChannels = kLayout.channels;

  template <int kLength>
  using Run = std::array<T, kLength * kChannels>;
  using Sum = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;

  // The last column whose centre is not to the right of x, for x from kHalf on: with block 16, x =
  // 40 gives 2.
  int own_column(int x) const { return std::min((x - kHalf) / kBlock, last_column_); }
  cv::Point vector_of(int side, int column) const { return {dx_[side][column], dy_[side][column]}; }

  // With parity kept, the limits are the outermost rows of the output row's own parity: of 10
  // rows, row 4 may read 0 to 8 and row 5 may read 1 to 9. Inside them an odd vertical vector
  // still changes the parity.
  int clamp_row(int64_t row) const {
    const int last = src_.rows - 1;
    const int low = keep_row_parity_ ? y_ % 2 : 0;
    const int high = keep_row_parity_ ? last - (last - y_) % 2 : last;
    return static_cast<int>(std::clamp<int64_t>(row, low, high));
  }

  // The run of source pixels to which `vector` points from the output pixel x.
  template <int kLength>
  Run<kLength> fetch(int x, cv::Point vector) const {
    // Runs shorter than half a block clamp even in a mirroring layout.
    constexpr bool kMirror = kLayout.border == Border::kMirror && kLength >= kHalf;
    const int64_t y = int64_t{y_} + vector.y;
    const T* row = src_.ptr<T>(kMirror ? reflectIndex(y, src_.rows) : clamp_row(y));
    int64_t start = int64_t{x} + vector.x;
    const bool reversed = kMirror && (start < 0 || start >= src_.cols);
    // A mirrored run is read backwards and ends at the reflected start: if that is column 20, a
    // run of 16 covers columns 5 to 20 and its first pixel comes from 20. The clamp below still
    // applies near the edges.
    if (reversed) start = reflectIndex(start, src_.cols) - (kLength - 1);
    const T* first = row + std::clamp<int64_t>(start, 0, src_.cols - kLength) * kChannels;

    Run<kLength> run;
    if (reversed) [[unlikely]] {
      for (int i = 0; i < kLength; ++i) {
        std::copy_n(first + (kLength - 1 - i) * kChannels, kChannels, &run[i * kChannels]);
      }
    } else {
      std::memcpy(run.data(), first, sizeof run);
    }
    return run;
  }

  template <int kLength>
  void blend(int x, int left, int right) const {
    const cv::Point vectors[] = {vector_of(0, left), vector_of(0, right), vector_of(1, left),
                                 vector_of(1, right)};
    Run<kLength> result = fetch<kLength>(x, vectors[0]);
    // When all four vectors agree, the fetched run is already the result: the weights add up to
    // weight_sum, so blending equal pixels would return them unchanged.
    if (vectors[1] != vectors[0] || vectors[2] != vectors[0] || vectors[3] != vectors[0]) {
      const Run<kLength> upper_right = fetch<kLength>(x, vectors[1]);
      const Run<kLength> lower_left = fetch<kLength>(x, vectors[2]);
      const Run<kLength> lower_right = fetch<kLength>(x, vectors[3]);
      for (size_t i = 0; i < result.size(); ++i) {
        const Sum sum = weights_[0][i] * result[i] + weights_[1][i] * upper_right[i] +
                        weights_[2][i] * lower_left[i] + weights_[3][i] * lower_right[i];
        result[i] = static_cast<T>(sum / kLayout.weight_sum);
      }
    }
    std::memcpy(out_ + x * kChannels, result.data(), sizeof result);
  }

  // With the same column on both sides, only the upper and lower blocks are blended.
  template <int kLength>
  void blend_end(int x, EndColumn rule) const {
    const int column = rule == EndColumn::kOwn ? own_column(x) : last_column_;
    blend<kLength>(x, column, column);
  }

  const cv::Mat& src_;
  T* out_;
  int y_;
  bool keep_row_parity_;
  int last_column_;
  const RowWeights<kLayout>& weights_;
  std::array<const int*, 2> dx_;  // the block rows above and below
  std::array<const int*, 2> dy_;
};

template <typename T, Layout kLayout>
void remap_blocks(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy,
                  bool keep_row_parity = false) {
  QO_ASSERT(src.type() == CV_MAKETYPE(cv::DataType<T>::depth, kLayout.channels));
  // Vectors may point to any row, so writing in place would destroy pixels that other rows still
  // need.
  QO_ASSERT(dst.type() == src.type() && dst.size() == src.size() && dst.data != src.data);
  QO_ASSERT(dx.type() == CV_32S && dy.type() == CV_32S && dx.size() == dy.size() && !dx.empty());
  // A narrower image could not hold the first half-block run, nor give fetch() a valid clamping
  // range.
  QO_ASSERT(src.cols >= kLayout.block / 2);
  neon::for_each_row(
      dst, [&](int y) { RowRemap<T, kLayout>(src, dst, dx, dy, y, keep_row_parity).produce(); });
}

}  // namespace

void remap_flow_8UC1_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy) {
  remap_blocks<uint8_t, kLuma>(src, dst, dx, dy);
}

// Vectors count pixels of this two-channel plane, not samples, and are applied unscaled.
void remap_flow_x4_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy) {
  remap_blocks<uint8_t, kChroma>(src, dst, dx, dy);
}

void remap_p8_8UC1_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy) {
  const MyTimer timer("remap_p8_8UC1_neon");
  remap_blocks<uint8_t, kPlain8Bit>(src, dst, dx, dy);
}

void remap_p8_16UC1_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy,
                         bool keep_row_parity) {
  const MyTimer timer("remap_p8_16UC1_neon");
  remap_blocks<uint16_t, kPlain10Bit>(src, dst, dx, dy, keep_row_parity);
}

void remap_p8_16UC1_14_bit_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx,
                                const cv::Mat& dy, bool keep_row_parity) {
  const MyTimer timer("remap_p8_16UC1_14_bit_neon");
  remap_blocks<uint16_t, kPlain14Bit>(src, dst, dx, dy, keep_row_parity);
}

}  // namespace qohdr
