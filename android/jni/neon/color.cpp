/*
 * Converts between NV12 frames and BGR images, and computes the luma of a frame whose primaries
 * have passed through a lookup curve. Work is split into bands of row pairs, because two luma rows
 * share one chroma row. Within a row the leading columns use the 16-bit Coarse formulas and the
 * rest the Fine ones, so the column where they change affects the output. Towards BGR, a chroma
 * row is first expanded into an OffsetRow, which is then added to both luma rows; scratch rows
 * belong to one band.
 */
#include "neon/color.h"

#include <cstring>
#include <vector>

#include "neon/lookup.h"
#include "neon/nv12.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

using neon::saturate;

// What a chroma pair adds to the luma to make each colour.
struct ColorOffsets {
  // Signed, because chroma below the neutral value takes colour away. The values are in output
  // levels, already scaled down.
  int16_t blue, green, red;
};

// The formulas of whole vectors: no intermediate needs more than 16 bits.
struct Coarse {
  // The extremes stay within int16_t: blue runs from -14492 to 14323. Neutral chroma, u = v = 128,
  // gives offsets -1, -1, 0, where Fine gives 0, 0, 0.
  static ColorOffsets offsets(uint8_t u, uint8_t v) {  // factors in 1/64
    const int16_t blue = 113 * u - 14492, green = 8699 - 46 * v - 22 * u, red = 90 * v - 11461;
    return {static_cast<int16_t>(blue >> 6), static_cast<int16_t>(green >> 6),
            static_cast<int16_t>(red >> 6)};
  }
  static uint8_t luma(uint8_t b, uint8_t g, uint8_t r) {  // factors in 1/256
    // The factors add up to 256, so white gives 65280 + 128 = 65408, which still fits into 16
    // unsigned bits, and comes out as 255.
    return static_cast<uint16_t>(28 * b + 151 * g + 77 * r + 128) >> 8;
  }
  // Takes the luma that was already rounded, so y must come from the same pixel. Pure blue has y =
  // 28, and 72 * 227 = 16344 still fits into int16_t.
  static uint8_t u(uint8_t b, uint8_t y) { return chroma(72 * (b - y)); }  // factors in 1/128
  static uint8_t v(uint8_t r, uint8_t y) { return chroma(91 * (r - y)); }

 private:
  static uint8_t chroma(int16_t difference) {
    // Adding 64 rounds to the nearest and 128 moves zero to the middle. Pure blue reaches 128 +
    // 128 = 256, so the saturation to 255 is needed.
    return saturate<uint8_t, int16_t>((static_cast<int16_t>(difference + 64) >> 7) + 128);
  }
};

// The formulas of the columns that remain, with factors in 1/1024.
struct Fine {
  static ColorOffsets offsets(uint8_t u, uint8_t v) {
    return {rounded(1816 * (u - 128)), rounded(-352 * (u - 128) - 731 * (v - 128)),
            rounded(1437 * (v - 128))};
  }
  static uint8_t luma(uint8_t b, uint8_t g, uint8_t r) {
    // These factors add up to 1024, so grey keeps its level and white stays 255.
    return rounded(117 * b + 601 * g + 306 * r);
  }
  static uint8_t u(uint8_t b, uint8_t y) { return saturate<uint8_t>(rounded(578 * (b - y)) + 128); }
  static uint8_t v(uint8_t r, uint8_t y) { return saturate<uint8_t>(rounded(730 * (r - y)) + 128); }

 private:
  // The sum needs a full int, as 1816 * 127 is 230632; only the scaled result, here 225, goes into
  // 16 bits.
  static int16_t rounded(int sum) { return static_cast<int16_t>((sum + 512) >> 10); }
};

// A chroma row's colour offsets, one for each column. They serve two rows of luma.
class OffsetRow {
 public:
  // An odd width rounds up to a whole pair: 5 columns need 3 pairs, so 6 entries, the last of
  // which goes unread.
  explicit OffsetRow(int pairs) : blue_(2 * pairs), green_(2 * pairs), red_(2 * pairs) {}

  // Writes pairs first_pair to end_pair - 1 and leaves the others alone, so a row can be filled in
  // two calls with different formulas. Every column must be filled for the current chroma row
  // before colorize reads it, or offsets of an earlier row remain.
  template <typename Formulas>
  void fill(const uint8_t* uv, int first_pair, int end_pair) {
    int16_t *blue = blue_.data(), *green = green_.data(), *red = red_.data();
    QO_INDEPENDENT_ITERATIONS
    for (int i = first_pair; i < end_pair; ++i) {
      const ColorOffsets offsets = Formulas::offsets(uv[2 * i], uv[2 * i + 1]);
      // Both columns of a pair get the same offsets; chroma is repeated, not interpolated.
      blue[2 * i] = blue[2 * i + 1] = offsets.blue;
      green[2 * i] = green[2 * i + 1] = offsets.green;
      red[2 * i] = red[2 * i + 1] = offsets.red;
    }
  }

  // The same into one row for each primary.
  void colorize(const uint8_t* luma, int cols, uint8_t* b, uint8_t* g, uint8_t* r) const {
    const int16_t *blue = blue_.data(), *green = green_.data(), *red = red_.data();
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < cols; ++x) {
      // Luma plus offset may leave 0..255 on either side, for example 250 + 20, and is clamped
      // instead of wrapped.
      b[x] = saturate<uint8_t, int16_t>(luma[x] + blue[x]);
      g[x] = saturate<uint8_t, int16_t>(luma[x] + green[x]);
      r[x] = saturate<uint8_t, int16_t>(luma[x] + red[x]);
    }
  }

  void colorize(const uint8_t* luma, int cols, uint8_t* bgr) const {
    const int16_t *blue = blue_.data(), *green = green_.data(), *red = red_.data();
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < cols; ++x) {
      bgr[3 * x] = saturate<uint8_t, int16_t>(luma[x] + blue[x]);
      bgr[3 * x + 1] = saturate<uint8_t, int16_t>(luma[x] + green[x]);
      bgr[3 * x + 2] = saturate<uint8_t, int16_t>(luma[x] + red[x]);
    }
  }

 private:
  std::vector<int16_t> blue_, green_, red_;
};

// The luma of the pixels begin..end - 1 of a row, from one row for each primary.
template <typename Formulas>
void row_to_luma(const uint8_t* b, const uint8_t* g, const uint8_t* r, int begin, int end,
                 uint8_t* luma) {
  // Indexes are those of the whole row, so two calls with adjoining ranges complete it.
  QO_INDEPENDENT_ITERATIONS
  for (int x = begin; x < end; ++x) luma[x] = Formulas::luma(b[x], g[x], r[x]);
}

// Converts the columns begin..end - 1 of a pair of rows. Vectors cannot skip every other pixel, so
// the upper row's chroma is computed for all columns into `full_uv`, and thinned out afterwards.
template <typename Formulas>
void rows_to_yuv(const uint8_t* upper, const uint8_t* lower, int begin, int end, uint8_t* upper_y,
                 uint8_t* lower_y, uint8_t* full_uv, uint8_t* uv) {
  // begin and end must be even, so that the halved range in the last loop meets whole chroma
  // pairs.
  QO_INDEPENDENT_ITERATIONS
  for (int x = begin; x < end; ++x) {
    const uint8_t b = upper[3 * x], g = upper[3 * x + 1], r = upper[3 * x + 2];
    const uint8_t y = Formulas::luma(b, g, r);
    upper_y[x] = y;
    full_uv[2 * x] = Formulas::u(b, y);
    full_uv[2 * x + 1] = Formulas::v(r, y);
  }
  // The lower row contributes luma only; the chroma of a 2x2 block comes from its upper left
  // pixel.
  QO_INDEPENDENT_ITERATIONS
  for (int x = begin; x < end; ++x) {
    lower_y[x] = Formulas::luma(lower[3 * x], lower[3 * x + 1], lower[3 * x + 2]);
  }
  // full_uv holds two bytes per column, so a step of 4 skips the odd columns: pair 3 is taken from
  // bytes 12 and 13, which belong to column 6.
  for (int i = begin / 2; i < end / 2; ++i) std::memcpy(uv + 2 * i, full_uv + 4 * i, 2);
}

}  // namespace

cv::Mat yuv2bgr_neon(const cv::Mat& y, const cv::Mat& uv) {
  const int pairs = (y.cols + 1) / 2;
  QO_ASSERT(y.type() == CV_8UC1 && uv.type() == CV_8UC2);
  QO_ASSERT(y.rows % 2 == 0);
  QO_ASSERT(uv.rows >= y.rows / 2 && uv.cols >= pairs);
  // Sixteen columns make eight pairs. A width of 40 gives 16 pairs by Coarse, or 32 columns, and
  // the last 4 pairs by Fine.
  const int vector_pairs = y.cols / 16 * 8;

  cv::Mat bgr(y.size(), CV_8UC3);
  neon::for_each_band(y.rows / 2, neon::element_count(bgr), [&](int begin, int end) {
    OffsetRow offsets(pairs);
    for (int j = begin; j < end; ++j) {
      offsets.fill<Coarse>(uv.ptr(j), 0, vector_pairs);
      offsets.fill<Fine>(uv.ptr(j), vector_pairs, pairs);
      for (int row : {2 * j, 2 * j + 1}) offsets.colorize(y.ptr(row), y.cols, bgr.ptr(row));
    }
  });
  return bgr;
}

cv::Mat yuv2bgr_neon(const cv::Mat& nv12) {
  // Luma rows and half as many chroma rows make a multiple of three: a picture of 4 rows is stored
  // in 6.
  QO_ASSERT(nv12.rows % 3 == 0 && nv12.cols % 2 == 0);
  return yuv2bgr_neon(nv12_luma(nv12), nv12_chroma(nv12));
}

void bgr2yuv_neon(const cv::Mat& bgr, cv::Mat& nv12) {
  const int width = bgr.cols, height = bgr.rows;
  QO_ASSERT((width % 2 == 0) && (height % 2 == 0));
  QO_ASSERT(bgr.type() == CV_8UC3);
  // Only the layout and the number of bytes are checked, not nv12's shape. A larger buffer is
  // accepted, and its first width * height * 3 / 2 bytes are written.
  QO_ASSERT(nv12.isContinuous() && nv12.total() * nv12.elemSize() >= bgr.total() * 3 / 2);
  const int vector_cols = width - width % 8;

  // A header over the caller's memory, which it neither copies nor owns; its rows are packed at
  // width bytes, whatever nv12's own columns are.
  cv::Mat frame(height * 3 / 2, width, CV_8UC1, nv12.data);
  neon::for_each_band(height / 2, neon::element_count(bgr), [&](int begin, int end) {
    std::vector<uint8_t> full_uv(2 * width);
    for (int j = begin; j < end; ++j) {
      const uint8_t *upper = bgr.ptr(2 * j), *lower = bgr.ptr(2 * j + 1);
      uint8_t *upper_y = frame.ptr(2 * j), *lower_y = frame.ptr(2 * j + 1);
      // Chroma row j lies below the height rows of luma.
      uint8_t* uv = frame.ptr(height + j);
      rows_to_yuv<Coarse>(upper, lower, 0, vector_cols, upper_y, lower_y, full_uv.data(), uv);
      rows_to_yuv<Fine>(upper, lower, vector_cols, width, upper_y, lower_y, full_uv.data(), uv);
    }
  });
}

cv::Mat luma_of_primaries_looked_up_neon(const cv::Mat& y, const cv::Mat& uv, const cv::Mat& curve,
                                         neon::Workers workers) {
  QO_ASSERT(y.type() == CV_8UC1 && uv.type() == CV_8UC2);
  QO_ASSERT(y.rows % 2 == 0 && y.cols % 2 == 0);
  QO_ASSERT(uv.rows >= y.rows / 2 && uv.cols >= y.cols / 2);
  // The curve is indexed with a byte, so it needs an entry for each of the 256 values.
  QO_ASSERT(curve.type() == CV_8UC1 && curve.isContinuous() && curve.total() == 256);
  const int pairs = y.cols / 2;
  // Where each conversion's whole vectors end.
  const int vector_pairs = y.cols / 16 * 8;
  // The two boundaries can differ: at 24 columns the offsets change to Fine after column 15, while
  // the luma uses Coarse throughout.
  const int vector_cols = y.cols - y.cols % 8;
  const uint8_t* table = curve.ptr();

  cv::Mat luma(y.size(), CV_8UC1);
  neon::for_each_band(
      y.rows / 2, 3 * y.total(),
      [&](int begin, int end) {
        OffsetRow offsets(pairs);
        // A row of each primary, one after the other.
        std::vector<uint8_t> primaries(3 * y.cols);
        uint8_t *const b = primaries.data(), *const g = b + y.cols, *const r = g + y.cols;
        for (int j = begin; j < end; ++j) {
          offsets.fill<Coarse>(uv.ptr(j), 0, vector_pairs);
          offsets.fill<Fine>(uv.ptr(j), vector_pairs, pairs);
          for (int row : {2 * j, 2 * j + 1}) {
            offsets.colorize(y.ptr(row), y.cols, b, g, r);
            // The three rows lie back to back, so one in-place lookup of 3 * y.cols bytes applies
            // the curve to all primaries. It must come after colorize and before the luma is
            // taken.
            neon::look_up_row(b, table, b, 3 * y.cols);
            row_to_luma<Coarse>(b, g, r, 0, vector_cols, luma.ptr(row));
            row_to_luma<Fine>(b, g, r, vector_cols, y.cols, luma.ptr(row));
          }
        }
      },
      workers);
  return luma;
}

// The other overload checks the type and the even sides, and fills the new frame.
cv::Mat bgr2yuv_neon(const cv::Mat& bgr) {
  cv::Mat nv12 = allocate_nv12(bgr.size());
  bgr2yuv_neon(bgr, nv12);
  return nv12;
}

}  // namespace qohdr
