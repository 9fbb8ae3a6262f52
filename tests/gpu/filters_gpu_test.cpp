/*
 * Compares the filter, border, layout, binning and weight kernels with OpenCV or with a formula
 * written out in cv::Mat arithmetic. The usual path is noise as the source, an upload at the depth
 * under test, the kernel's run, and a reference computed from the same noise, often in float
 * through as_float(). Float references stay unrounded, so the filter tests' tolerances stand for
 * the rounding of the output: a little over 0.5 for bytes, and 0.07 for half floats, whose step is
 * 0.125 between 128 and 256. Several tests also hand over sizes or arguments that the operations
 * must refuse.
 */
#include "gpu/ops/filters.h"

#include <opencv2/imgproc.hpp>

#include "gpu/ops/binning.h"
#include "gpu/ops/frame_average.h"
#include "gpu/ops/layout.h"
#include "gpu/ops/portrait_weight.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using Filters = GpuTest;
using cv::Mat;

// The widest holds whole strips of 32 pixels away from its edges.
const cv::Size kSizes[] = {{1, 1}, {3, 2}, {16, 8}, {45, 23}, {131, 9}};

Mat as_float(const Mat& m) {
  Mat converted;
  m.convertTo(converted, CV_32F);
  return converted;
}

TEST_F(Filters, MatchOpenCv) {
  const struct {
    const char* name;
    std::vector<int> types;
    void (*run)(const ClImage&, ClImage&);
    void (*reference)(const Mat&, Mat&);
  } cases[] = {
      {"box 3",
       {CV_8U, CV_16S, kHalf},
       ocl_boxBlur3,
       [](auto& s, auto& d) {
         cv::blur(s, d, {3, 3});
       }},
      {"box 5",
       {CV_8U},
       ocl_boxBlur5,
       [](auto& s, auto& d) {
         cv::blur(s, d, {5, 5});
       }},
      {"box uv",
       {CV_8UC2},
       ocl_boxblurUV_3x3,
       [](auto& s, auto& d) {
         // The one blur here that repeats the edge pixel; the others mirror about it, OpenCV's
         // default.
         cv::blur(s, d, {3, 3}, {-1, -1}, cv::BORDER_REPLICATE);
       }},
      {"gaussian",
       {CV_8U},
       ocl_gaussianBlur3,
       [](auto& s, auto& d) {
         cv::GaussianBlur(s, d, {3, 3}, 0);
       }},
      {"median",
       {CV_8U, kHalf, CV_32FC2},
       ocl_median_blur3,
       [](auto& s, auto& d) { cv::medianBlur(s, d, 3); }},
      {"max", {CV_8U, kHalf}, ocl_max_filter3, [](auto& s, auto& d) { cv::dilate(s, d, {}); }},
  };
  for (const auto& test : cases) {
    for (int type : test.types) {
      for (cv::Size size : kSizes) {
        // Whole numbers up to 255 are exact in every tested depth, so the upload adds no error of
        // its own.
        const Mat src = noise(size, CV_8UC(CV_MAT_CN(type)));
        ClImage dst = poisoned(size, type);
        test.run(upload_as(src, CV_MAT_DEPTH(type)), dst);
        Mat expected;
        test.reference(as_float(src), expected);
        EXPECT_TRUE(matches(dst, expected, type == kHalf ? 0.07 : 0.501))
            << test.name << " " << type;
      }
    }
  }
}

// Windows of odd and even counts of 3 x 3 passes, which take turns between two images.
TEST_F(Filters, TakeTheMaximumOverAnyOddWindow) {
  // A pass of 3 x 3 widens the reach by one pixel, so 7 takes three passes and 9 takes four.
  for (const int window : {3, 7, 9, 13}) {
    for (const int type : {CV_8U, kHalf}) {
      for (cv::Size size : kSizes) {
        const Mat src = noise(size, CV_8UC1);
        Mat expected;
        cv::dilate(as_float(src), expected, Mat::ones(window, window, CV_8U));
        EXPECT_TRUE(matches(*ocl_max_filter(upload_as(src, type), window), expected,
                            type == kHalf ? 0.07 : 0.501))
            << window << " " << type << " " << size;
      }
    }
  }
  // A window of 1 leaves no pass to run, and an even one has no middle pixel.
  for (const int window : {1, 8}) {
    EXPECT_THROW(ocl_max_filter(ClImage(8, 8, CV_8UC1), window), cv::Exception) << window;
  }
}

TEST_F(Filters, RaiseAPixelTowardsItsBrightestNeighbourOnlyAsThatNearsWhite) {
  constexpr float kFrom = 200, kTo = 240;
  for (cv::Size size : kSizes) {
    // brightest pixels nearby on both sides of kFrom and along the ramp
    const Mat src_8u = noise(size, CV_8UC1, 1, 0, 232), src = as_float(src_8u);
    Mat brightest;
    cv::dilate(src, brightest, Mat::ones(7, 7, CV_8U));
    Mat t = cv::min(cv::max((brightest - kFrom) / (kTo - kFrom), 0), 1);
    // A brightest neighbour of 220 is halfway, t = 0.5 and share = 0.5, so a pixel of 100 rises to
    // 160; at 200 or below nothing changes.
    const Mat share = t.mul(t).mul(3 - 2 * t);
    const Mat expected = src + (brightest - src).mul(share);
    EXPECT_TRUE(matches(*ocl_toward_bright_nearby(ClImage(src_8u), kFrom, kTo), expected, 0.501))
        << size;
  }
  EXPECT_THROW(ocl_toward_bright_nearby(ClImage(8, 8, CV_8UC1), kTo, kFrom), cv::Exception);
}

// Each output pixel needs its neighbours' old values, which a run in place could already have
// overwritten.
TEST_F(Filters, RefuseToWorkInPlace) {
  ClImage image(8, 8, CV_8UC1);
  EXPECT_THROW(ocl_boxBlur3(image, image), cv::Exception);
}

TEST_F(Filters, GradientsAndBordersMatchOpenCv) {
  for (cv::Size size : kSizes) {
    const Mat src = noise(size, CV_8UC1);
    Mat expected;
    ClImage gradient[] = {poisoned(size, CV_16S), poisoned(size, CV_16S)};
    ocl_spatial_gradient(ClImage(src), gradient[0], gradient[1]);
    // dy = 0 asks for the derivative across, the first output, and dy = 1 for the one down.
    for (int dy : {0, 1}) {
      cv::Sobel(src, expected, CV_16S, 1 - dy, dy);
      EXPECT_TRUE(matches(gradient[dy], expected));
    }

    ClImage padded = poisoned(size + cv::Size(22, 22), CV_8U);
    ocl_copy_border_8u(ClImage(src), padded, 11);
    cv::copyMakeBorder(src, expected, 11, 11, 11, 11, cv::BORDER_REPLICATE);
    EXPECT_TRUE(matches(padded, expected));
  }
}

TEST_F(Filters, PaddingAndSplittingCanBeUndone) {
  for (int type : {CV_8UC2, CV_32FC2}) {
    const Mat src = noise({21, 9}, type);
    ClImage padded(27, 15, type), back = poisoned(src.size(), type);
    oclCopyMakeBorder(ClImage(src), padded, 3, cv::BORDER_REFLECT_101);
    ocl_copy_rect(padded, back, 3);
    EXPECT_TRUE(matches(back, src));
    // From offset 7 the copy would need 7 + 21 = 28 columns, and there are 27.
    EXPECT_THROW(ocl_copy_rect(padded, back, 7), cv::Exception);

    ClImage u = poisoned(src.size(), src.depth()), v = poisoned(src.size(), src.depth());
    ocl_splitUV(back, u, v);
    Mat second;
    cv::extractChannel(src, second, 1);
    EXPECT_TRUE(matches(v, second));
    // Cleared so that the match below can come only from the merge, which also proves u, not
    // compared by itself above.
    back.set_to_zero();
    ocl_mergeUV(u, v, back);
    EXPECT_TRUE(matches(back, src));
  }
}

TEST_F(Filters, BinningIsTheBlockMean) {
  const struct {
    void (*run)(const ClImage&, ClImage&);
    int type, factor;
  } cases[] = {{ocl_downsample2_8u, CV_8UC1, 2},
               {ocl_binning_8UC1_by4, CV_8UC1, 4},
               {ocl_binning_8UC2_by4, CV_8UC2, 4},
               {ocl_binning_8UC1_by8, CV_8UC1, 8},
               {ocl_binning_8UC2_by8, CV_8UC2, 8}};
  for (const auto& [run, type, factor] : cases) {
    const Mat src = noise({171, 43}, type);
    ClImage dst = poisoned(src.size() / factor, type), too_large(src.size(), type);
    run(ClImage(src), dst);
    Mat expected;
    // The crop leaves whole blocks only: by 8, 171 x 43 gives 21 x 5 cells, which cover 168 x 40.
    cv::resize(as_float(src)({{}, dst.dims() * factor}), expected, dst.dims(), 0, 0,
               cv::INTER_AREA);
    EXPECT_TRUE(matches(dst, expected, 0.501)) << type << " by " << factor;
    EXPECT_THROW(run(ClImage(src), too_large), cv::Exception);
  }

  // A size rounded up is accepted as well: the last cell holds the single pixel 40, not a mean
  // with something beyond the edge.
  ClImage rounded_up(2, 1, CV_8UC1);
  ocl_downsample2_8u(ClImage(cv::Mat1b({1, 3}, {10, 20, 40})), rounded_up);
  EXPECT_TRUE(matches(rounded_up, cv::Mat1b({1, 2}, {15, 40})));

  // A frame's planes are binned alike, and must stay an NV12 pair; the luma may leave a margin.
  const ClImage y(noise({68, 34}, CV_8UC1)), uv(noise({34, 17}, CV_8UC2));
  ClImage res_y = poisoned({8, 4}, CV_8UC1), res_uv = poisoned({4, 2}, CV_8UC2);
  ClImage expected_y(res_y.dims(), CV_8UC1), expected_uv(res_uv.dims(), CV_8UC2);
  ocl_binning_yuv_by_8(y, uv, res_y, res_uv);
  ocl_binning_8UC1_by8(y, expected_y);
  ocl_binning_8UC2_by8(uv, expected_uv);
  EXPECT_TRUE(matches(res_y, expected_y.to_mat()));
  EXPECT_TRUE(matches(res_uv, expected_uv.to_mat()));
  // Each breaks the pairing once: 9 columns are not twice the 4 of res_uv, 4 rows are not twice 3,
  // and 68 columns of luma are not twice 33.
  ClImage wide_y({9, 4}, CV_8UC1), odd_uv({4, 3}, CV_8UC2), other_uv({33, 17}, CV_8UC2);
  EXPECT_THROW(ocl_binning_yuv_by_8(y, uv, wide_y, res_uv), cv::Exception);
  EXPECT_THROW(ocl_binning_yuv_by_4(y, uv, res_y, odd_uv), cv::Exception);
  EXPECT_THROW(ocl_binning_yuv_by_4(y, other_uv, res_y, res_uv), cv::Exception);
}

// Every pixel counts, those of the last, partly covered blocks too: a highlight there must not be
// missed.
TEST_F(Filters, BlockMaxTakesEveryPixelOfItsBlock) {
  const Mat levels = noise({171, 43}, CV_32F, 3, 0, 300);
  const ClImage src = upload_as(levels, kHalf);
  const cv::Size blocks(22, 6);
  ClImage dst = poisoned(blocks, kHalf), too_small = poisoned(blocks - cv::Size(1, 0), kHalf);
  ocl_block_max_by8(src, dst);
  // Read back so that the expected peaks carry the rounding to half floats and can be compared
  // exactly.
  const Mat rounded = src.to_mat();
  cv::Mat1f expected(blocks);
  expected.forEach([&](float& peak, const int* at) {
    // The intersection clips the last blocks: block column 21 starts at pixel 168 and keeps 3 of
    // its 8 columns.
    const cv::Rect block = cv::Rect(at[1] * 8, at[0] * 8, 8, 8) & cv::Rect({}, levels.size());
    double most = 0;
    cv::minMaxLoc(rounded(block), nullptr, &most);
    peak = static_cast<float>(most);
  });
  EXPECT_TRUE(matches(dst, expected));
  EXPECT_THROW(ocl_block_max_by8(src, too_small), cv::Exception);
}

// The reference's weight against the other frame's rest of 1, weighed by the other frame's trust:
// untouched where it is trusted fully, all the reference's where it is refused, and in between
// still summing to 1.
TEST_F(Filters, AShareWithTrustHandsTheReferenceWhatTheMaskRefuses) {
  const cv::Size size(45, 23);
  const Mat own = noise(size, CV_32F, 1, 0, 1);
  Mat trust = noise(size, CV_8UC1, 2);
  trust.colRange(0, 5) = 0;  // refused and trusted fully, besides all between
  trust.colRange(5, 10) = 255;
  ClImage reference = upload_as(own, CV_16F), other = poisoned(size, kHalf);
  ocl_share_with_trust(reference, other, ClImage(trust));

  // For example, own 0.25 and trust 102 leave a rest of 0.75 * 0.4 = 0.3, so the other frame gets
  // 0.3 / 0.55 = 0.545 and the reference 0.455.
  const Mat rest = (1 - own).mul(as_float(trust) / 255);
  const Mat expected = rest / (rest + own);
  EXPECT_TRUE(matches(other, expected, 2e-3));
  EXPECT_TRUE(matches(reference, 1 - expected, 2e-3));
}

TEST_F(Filters, MapsOfAnySizeAreStretchedLikeResize) {
  const cv::Size size(61, 37);
  const Mat luma = noise(size, CV_8UC1, 2);
  // A weight of 1 at every level takes luma out of the result, so only the stretched map is left:
  // 0 gives the floor of 0.25 and 255 would give 1.
  const ClImage ones(table_of(kHalf, [](int) { return 1; }));
  for (cv::Size map_size : {cv::Size(1, 1), {8, 5}, {30, 18}, {55, 37}, size, {130, 70}}) {
    const Mat map = noise(map_size, CV_8UC1, 1, 0, 129);
    Mat stretched;
    cv::resize(as_float(map), stretched, size);

    ClImage weight = poisoned(size, kHalf);
    ocl_calc_weight_with_mask(ClImage(luma), weight, ones, ClImage(map), 0.25f);
    EXPECT_TRUE(matches(weight, 0.25 + stretched * (0.75 / 255), 1e-3)) << map_size;

    // With these two colours and a full weight of 128, the result spells out the weight used: 32
    // in the map gives (32, 96). The first image is the destination as well.
    ClImage chroma(Mat(size, CV_8UC2, cv::Scalar(128, 0)));
    ocl_my_mix_uv(chroma, ClImage(Mat(size, CV_8UC2, cv::Scalar(0, 128))), ClImage(map), chroma);
    Mat expected;
    cv::merge(std::vector<Mat>{stretched, 128 - stretched}, expected);
    EXPECT_TRUE(matches(chroma, expected, 0.51)) << map_size;
  }
}

}  // namespace
}  // namespace qohdr::test
