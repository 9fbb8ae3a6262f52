/*
 * Holds three robust homography estimators to the same demands by running them through one table
 * of wrappers with a common signature. Point pairs are made by projecting random points through a
 * known matrix and spoiling some of them, so a result is judged against that matrix and not
 * against the spoiled data. Seeded generators repeat the same pairs on each run. Refinement and
 * the check on four-point samples are tested separately.
 */
#include "align/global/find_homography.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qohdr {
namespace {

using Points = std::vector<cv::Point2f>;

// The perspective terms are slight: over 4000 x 3000 pixels the divisor stays between 0.991 and
// 1.008.
const cv::Matx33f kTruth(1.01f, -0.02f, 12.5f, 0.015f, 0.99f, -7.25f, 2e-6f, -3e-6f, 1);

struct Estimator {
  const char* name;
  std::function<float(const Points&, const Points&, cv::Mat&)> run;
};

const Estimator kEstimators[] = {
    {"score",
     [](auto& a, auto& b, auto& H) { return findHomography_RANSAC_score(a, b, H, 200, 2); }},
    {"inliers", [](auto& a, auto& b, auto& H) { return findHomography_RANSAC(a, b, H, 200, 2); }},
    {"median", [](auto& a, auto& b, auto& H) { return findHomography_LMEDS(a, b, H, 200); }},
};

TEST(FindHomography, RecoversTheTruthAmongOutliersAndAlwaysTheSame) {
  cv::RNG rng(3);
  const auto anywhere = [&] { return cv::Point2f(rng.uniform(0.f, 4e3f), rng.uniform(0.f, 3e3f)); };
  Points src, dst;
  for (int i = 0; i < 100; ++i) {
    src.push_back(anywhere());
    // Three in every ten targets are random, leaving 70 exact pairs of 100, hence the expected
    // results near 0.7 below.
    dst.push_back(i % 10 < 3 ? anywhere() : project(kTruth, src.back()));
  }
  for (const auto& [name, run] : kEstimators) {
    SCOPED_TRACE(name);
    cv::Mat H, again;
    EXPECT_GT(run(src, dst, H), 0.69);
    ASSERT_EQ(H.type(), CV_64F);
    EXPECT_EQ(H.at<double>(2, 2), 1);
    for (const cv::Point2f p : src) EXPECT_LT(cv::norm(project(H, p) - project(kTruth, p)), 0.5);
    // A zero difference demands identical elements, so any random sampling must repeat from call
    // to call.
    run(src, dst, again);
    EXPECT_EQ(cv::norm(H, again), 0);
  }
  cv::Mat H;
  EXPECT_NEAR(findHomography_RANSAC_score(src, dst, H, 200, 2), 0.7, 0.01);
  // H still holds the model from the call above, so finding it empty shows that this failure
  // clears it.
  EXPECT_EQ(findHomography_RANSAC_score(src, dst, H, 200, 0), -1);
  EXPECT_TRUE(H.empty());
}

// Blocks are matched to about half a pixel. A model solved from four of them carries their errors
// across the picture; refined on all its inliers, the errors partly cancel.
TEST(FindHomography, RefinedOnItsInliersTheErrorsOfItsFourPointsCancel) {
  cv::RNG rng(5);
  Points src, dst;
  for (int i = 0; i < 60; ++i) {
    src.emplace_back(rng.uniform(100.f, 1950.f), rng.uniform(100.f, 1440.f));
    const cv::Point2f error(static_cast<float>(rng.gaussian(0.4)),
                            static_cast<float>(rng.gaussian(0.4)));
    // Indices 0, 12, 24, 36 and 48 are shifted by about 36 pixels, far beyond the 2.5 passed
    // below.
    dst.push_back(project(kTruth, src.back()) + (i % 12 == 0 ? cv::Point2f(30, -20) : error));
  }
  cv::Mat H;
  findHomography_RANSAC_score(src, dst, H, 200, 2.5f);
  // Refinement works in place and copying a cv::Mat shares its pixels, so only a clone keeps H for
  // comparison.
  cv::Mat refined = H.clone();
  refine_on_inliers(src, dst, refined, 2.5f);
  // Measures against the truth on a grid of 31 x 23 points, so fitting the noise of the matches
  // earns nothing.
  const auto mean_error = [](const cv::Mat& model) {
    double sum = 0;
    int count = 0;
    for (float y = 100; y <= 1440; y += 60) {
      for (float x = 100; x <= 1950; x += 60, ++count)
        sum += cv::norm(project(model, {x, y}) - project(kTruth, {x, y}));
    }
    return sum / count;
  };
  EXPECT_LT(mean_error(refined), 0.85 * mean_error(H));
  EXPECT_LT(mean_error(refined), 0.25);
  EXPECT_EQ(refined.at<double>(2, 2), 1);

  const Points four(src.begin(), src.begin() + 4);
  cv::Mat kept = H.clone();
  refine_on_inliers(four, Points(dst.begin(), dst.begin() + 4), kept, 2.5f);
  EXPECT_EQ(cv::norm(kept, H), 0) << "four points are no more than a sample";
}

TEST(FindHomography, ReportsDegenerateInputAsFailure) {
  const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Points one_place(9, {5, 5});
  for (const auto& [name, run] : kEstimators) {
    SCOPED_TRACE(name);
    // A one-element matrix serves as a marker that shows whether a call touched its output.
    cv::Mat H = cv::Mat::ones(1, 1, CV_8U);
    EXPECT_EQ(run(Points(3), Points(3), H), 0);
    EXPECT_EQ(run(one_place, one_place, H), 0);
    EXPECT_EQ(H.total(), 1u) << "without a sample, H stays";

    EXPECT_EQ(run(square, {{2, 3}, {3, 3}, {3, 4}, {2, 4}}, H), 1);
    EXPECT_LT(cv::norm(H, cv::Matx33d(1, 0, 2, 0, 1, 3, 0, 0, 1)), 1e-12);

    EXPECT_LE(run(Points(4), square, H), 0);
    EXPECT_TRUE(H.empty());
    EXPECT_LE(run(Points(9, {NAN, NAN}), one_place, H), 0);
    EXPECT_THROW(run(Points(10), Points(9), H), cv::Exception);
  }
}

TEST(FindHomography, SamplesMayMirrorButNotFoldOrCollapse) {
  const PointQuad square = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  EXPECT_TRUE(checkMinimalSubset({square, {{{0, 0}, {-1, 0}, {-1, 1}, {0, 1}}}}));
  // Swapping the last two corners reverses the turn of corners 0, 2, 3 but not of 0, 1, 2; the
  // mirror above reverses all alike.
  EXPECT_FALSE(checkMinimalSubset({square, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}}));
  // The first three targets lie on one line.
  EXPECT_FALSE(checkMinimalSubset({square, {{{0, 0}, {1, 0}, {2, 0}, {0, 1}}}}));
}

}  // namespace
}  // namespace qohdr
