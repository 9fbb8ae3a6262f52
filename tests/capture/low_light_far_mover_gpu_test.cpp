// A thing that moved far in the four-frame low light's dark frame alone, over ground of its own
// tones, as water over water. Aligned and deghosted as the capture does it, the dark frame must
// show the thing where the reference shows it, and where its own thing lay, the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/local_align.h"
#include "deghost/deghost.h"
#include "tests/support/gpu_fixture.h"
#include "tools/burst.h"

namespace qohdr::test {
namespace {

const cv::Size kSize(2048, 1536);
constexpr int kRadius = 220;
const cv::Rect kBox(900, 260, 2 * kRadius + 1, 2 * kRadius + 1);  // the reference's thing

// Linear light of a grain at scales from `finest` to `coarsest` pixels, `depth` grey levels either
// way of `level` at each, `seed` choosing the grain.
cv::Mat grain(cv::Size size, int seed, int finest, int coarsest, float level, float depth) {
  cv::RNG rng(seed);
  cv::Mat1f levels(size, level);
  for (int scale = finest; scale <= coarsest; scale *= 2) {
    cv::Mat1f octave(size / scale + cv::Size(2, 2));
    rng.fill(octave, cv::RNG::UNIFORM, -depth, depth);
    cv::resize(octave, octave, size, 0, 0, cv::INTER_CUBIC);
    levels += octave;
  }
  cv::Mat light;
  cv::pow(cv::max(levels, 0) / 255, kGamma, light);
  return light;
}

cv::Point centre_of(cv::Rect box) { return box.tl() + cv::Point(box.width, box.height) / 2; }

cv::Mat disc(cv::Point centre, int radius) {
  cv::Mat mask(kSize, CV_8UC1, cv::Scalar(0));
  cv::circle(mask, centre, radius, 255, cv::FILLED);
  return mask;
}

// The dark frame, two stops down, of ground and thing, the thing `step` from the reference's.
cv::Mat dark_frame(const cv::Mat& ground, const cv::Mat& thing, cv::Point step) {
  cv::Mat light = ground.clone();
  thing.copyTo(light, disc(centre_of(kBox + step), kRadius));
  cv::Mat frame;
  exposed_light(light, -12).convertTo(frame, CV_8U, 255);
  return frame;
}

// The dark frame of the four, as the capture's deghosting leaves it.
cv::Mat deghosted_dark_frame(const std::vector<cv::Mat>& y) {
  const std::vector<cv::Mat> uv(4, cv::Mat(kSize / 2, CV_8UC2, cv::Scalar::all(128)));
  SharedImages y_clis(4), uv_clis(4);
  for (SharedImage& image : y_clis) image = make_cli(kSize, CV_8UC1);
  for (SharedImage& image : uv_clis) image = make_cli(kSize / 2, CV_8UC2);
  HdrImplementArgs args;
  args.meta.config.camera_id = REAR_CAMERA1;
  constexpr int kRef = 2;
  bool global_ok = false;
  cv::Mat untrusted;
  localAlign(args).process_ll_v2(y, uv, y_clis, uv_clis, kRef, global_ok, &untrusted);
  EXPECT_TRUE(global_ok);
  Deghost(args, 0).deghost_process_ll(y_clis, uv_clis, {1, 1, 1}, kRef, global_ok, untrusted);
  return y_clis[0]->to_mat();
}

using FourFrameLowLight = GpuTest;

double psnr_under(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  const double error = cv::norm(a, b, cv::NORM_L2SQR, mask) / cv::countNonZero(mask);
  return 10 * std::log10(255.0 * 255.0 / std::max(error, 1e-3));
}

// The dark frame's flow followed the thing along parts of its edge only, and over the reference's
// thing the frame showed its own thing from elsewhere, which agrees with it in tone, so the
// deghosting trusted it: 39-43 dB against the frame with its thing at rest, inside the thing, and
// 38-42 dB where the frame's thing lay beyond the reference's. The frame's thing is carried back
// whole, and where it lay the deghosting is told to repaint.
TEST_F(FourFrameLowLight, ShowsTheDarkFramesThingWhereTheReferenceShowsIt) {
  // Rocks, and water brighter and finer than them.
  const cv::Mat ground = grain(kSize, 1, 4, 32, 170, 14), thing = grain(kSize, 2, 2, 16, 215, 8);
  cv::Mat normal_light = ground.clone();
  thing.copyTo(normal_light, disc(centre_of(kBox), kRadius));
  cv::Mat normal;
  exposed_light(normal_light, 0).convertTo(normal, CV_8U, 255);
  for (const cv::Point step : {cv::Point(123, 0), cv::Point(-90, 0)}) {
    SCOPED_TRACE(step);
    const cv::Mat at_rest = deghosted_dark_frame(
        {dark_frame(ground, thing, {}), normal.clone(), normal.clone(), normal.clone()});
    const cv::Mat moved = deghosted_dark_frame(
        {dark_frame(ground, thing, step), normal.clone(), normal.clone(), normal.clone()});
    const cv::Mat inside = disc(centre_of(kBox), kRadius - 8);
    EXPECT_GT(psnr_under(moved, at_rest, inside), 46);
    const cv::Mat lay =
        disc(centre_of(kBox + step), kRadius - 4) & ~disc(centre_of(kBox), kRadius + 8);
    EXPECT_GT(psnr_under(moved, at_rest, lay), 43);
  }
}

}  // namespace
}  // namespace qohdr::test
