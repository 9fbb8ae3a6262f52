// The networks where the library uses them. Their failure is silent, so these tests give them
// weights whose work shows.
#include <gmock/gmock.h>

#include <opencv2/imgproc.hpp>

#include "bokeh/portrait_segmenter.h"
#include "capture/faces/face_models.h"
#include "depurple/depurple.h"
#include "interface/front_depurple.h"
#include "models/portrait/graph.h"
#include "platform/device.h"
#include "tests/interface/photograph.h"
#include "tests/models/test_weights.h"
#include "tests/support/portrait.h"
#include "tools/padded_frame.h"

namespace qohdr::test {
namespace {

using testing::HasSubstr;
using testing::Not;

template <typename Call>
std::string debug_log_of(Call call) {
  const ScopedProperty level("persist.vendor.camera.DUVURIVIRE", "8");
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

class PersonInCapture : public WholeCapture {
 protected:
  PersonInCapture() { finalizeHDR(); }
  ~PersonInCapture() override { finalizeHDR(); }

  // Neutral weights, in place of the shipped ones.
  static void see_nobody() {
    static const models::Weights neutral = models::NeutralPortraitWeights();
    const auto segmenter = std::make_shared<bokeh::VexaPortraitSegmenter>(models::Model(neutral));
    segmenter->Init();
    install_portrait_segmenter(segmenter);
  }

  void see_red_as_person() {
    const auto segmenter = std::make_shared<bokeh::VexaPortraitSegmenter>(models::Model(weights_));
    segmenter->Init();
    ASSERT_TRUE(segmenter->runs_on(vexa::RT_OPENCL));
    install_portrait_segmenter(segmenter);
  }

  // A bokeh capture of `burst`, zoomed in so that there is a person, although no face is found.
  static tools::Burst as_bokeh(tools::Burst burst) {
    burst.type = QOAI_HDR_BOKEH;
    burst.orientation = 1;
    burst.zoom = 2;
    return burst;
  }

  static tools::Burst as_front(tools::Burst burst) {
    burst.camera = SELFIE_CAMERA1;
    return burst;
  }

  // The luma of a front capture through the neutral weights, which see nobody: the capture has no
  // mask to keep as its face mask.
  static cv::Mat front_capture_of_nobody(const tools::Burst& burst) {
    see_nobody();
    tools::Photograph photograph;
    EXPECT_THAT(debug_log_of([&] { photograph = take_photograph(burst); }),
                HasSubstr("invalid_mask"));
    return photograph.frame.y;
  }

  // The area keeps its brightness, and turns red.
  tools::Burst shoot_red(cv::Rect area, const std::vector<int>& evs) const {
    tools::Burst burst = shoot(scene_, evs);
    for (Frame& frame : burst.frames) frame.uv({area.tl() / 2, area.size() / 2}) = kRed;
    return burst;
  }

 private:
  const cv::Scalar kRed = {110, 250};
  const models::Weights weights_ = models::test::RedIsPersonWeights();
};

TEST_F(PersonInCapture, ChangesABokehCaptureWhereItStands) {
  const cv::Rect person(420, 240, 160, 140);
  const tools::Burst burst = as_bokeh(shoot_red(person, {-12, 0}));
  const ScopedDeviceRoot device;
  see_nobody();
  const cv::Mat with_nobody = take_photograph(burst).frame.y;
  // The engine writes its programs after a run that succeeded.
  EXPECT_TRUE(
      std::filesystem::exists(platform::private_folder() + "/vexa_cl_compiled_qoaihdr.bin"));

  see_red_as_person();
  const tools::Photograph photograph = take_photograph(burst);
  expect_fused(photograph, "IB", "N0mm");
  cv::Mat changed = photograph.frame.y != with_nobody;
  EXPECT_GT(cv::countNonZero(changed(person)), person.area() / 10);
  const cv::Point blur(48, 48);
  changed({person.tl() - blur, person.br() + blur}) = 0;
  EXPECT_LT(cv::countNonZero(changed), person.area() / 100);
}

TEST_F(PersonInCapture, IsKeptAsTheFaceMaskOfAFrontCapture) {
  const ScopedProperty product("ro.build.product", "tqr");
  const tools::Burst burst = as_front(shoot_red({0, 0, 400, 480}, {-24, -12, 0}));
  const cv::Mat with_nobody = front_capture_of_nobody(burst);

  see_red_as_person();
  tools::Photograph photograph;
  EXPECT_THAT(debug_log_of([&] { photograph = take_photograph(burst); }),
              Not(HasSubstr("invalid_mask")));
  expect_fused(photograph, "I2", "N2");
  EXPECT_LT(psnr(photograph.frame.y, with_nobody), 40);
}

// The shipped weights, on a bracket of a portrait; the neutral ones give what the capture makes
// without the person.
class ShippedPortrait : public PersonInCapture {
 protected:
  static tools::Burst portrait_burst(const std::vector<int>& evs) {
    return {portrait_bracket(kSize, evs), evs};
  }

  // Where the person is in the frames, and the rest of the frame away from the person's edge.
  static cv::Mat person() { return stretched(portrait_person(), 0); }
  static cv::Mat away_from_person() { return stretched(portrait_person(), 48) == 0; }

  static inline const cv::Size kSize = {640, 480};

 private:
  static cv::Mat stretched(const cv::Mat& mask, int widening) {
    cv::Mat result;
    cv::resize(mask, result, kSize, 0, 0, cv::INTER_NEAREST);
    if (widening > 0) cv::dilate(result, result, cv::Mat(), {-1, -1}, widening);
    return result >= 128;
  }
};

double mean_change(const cv::Mat& a, const cv::Mat& b, const cv::Mat& where) {
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  return cv::mean(difference, where)[0];
}

TEST_F(ShippedPortrait, KeepsItsMaskInAFrontCaptureAndChangesThePerson) {
  const ScopedProperty product("ro.build.product", "tqr");
  const tools::Burst burst = as_front(portrait_burst({-24, -12, 0}));
  const cv::Mat with_nobody = front_capture_of_nobody(burst);

  finalizeHDR();
  tools::Photograph photograph;
  EXPECT_THAT(debug_log_of([&] { photograph = take_photograph(burst); }),
              AllOf(HasSubstr("new vexa engine"), Not(HasSubstr("invalid_mask"))));
  expect_fused(photograph, "I2", "N2");
  // The person's tones steer the fusion's curves.
  EXPECT_GT(mean_change(photograph.frame.y, with_nobody, person()), 3.5);
}

TEST_F(ShippedPortrait, ChangesABokehCaptureWhereThePersonIs) {
  const tools::Burst burst = as_bokeh(portrait_burst({-12, 0}));
  see_nobody();
  const cv::Mat with_nobody = take_photograph(burst).frame.y;

  finalizeHDR();
  tools::Photograph photograph;
  EXPECT_THAT(debug_log_of([&] { photograph = take_photograph(burst); }),
              HasSubstr("new vexa engine"));
  expect_fused(photograph, "IB", "N0mm");
  const cv::Mat changed = photograph.frame.y != with_nobody;
  const double inside = cv::countNonZero(changed & person()) / double(cv::countNonZero(person()));
  const double outside =
      cv::countNonZero(changed & away_from_person()) / double(cv::countNonZero(away_from_person()));
  EXPECT_GT(inside, 0.4);
  EXPECT_LT(outside, inside / 20);
}

TEST(FrontDepurple, StartsOnceCorrectsAndStartsAgainAfterFinalize) {
  const Frame original = Scene({162, 120}).render({});

  // The entry gives what the module gives, with the second byte of each pair raised a level.
  tools::PaddedFrame by_module(original);
  QoImageBuffer module_buffer = by_module.buffer();
  ASSERT_EQ(qoa_deblur::deblur_init(), 0);
  ASSERT_TRUE(qoa_deblur::deblurProcess(&module_buffer, &module_buffer));
  qoa_deblur::deblur_release();
  Frame expected = by_module.pixels().clone();
  expected.uv += cv::Scalar(0, 1);

  tools::PaddedFrame frame(original);
  QoImageBuffer buffer = frame.buffer();
  const auto process = [&] { frontDepurpleProcess(&buffer); };
  EXPECT_THAT(debug_log_of(process), HasSubstr("re-init depurple_init_status: 0"));
  EXPECT_TRUE(frame.padding_is_untouched());
  EXPECT_EQ(cv::norm(frame.pixels().uv, expected.uv, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(frame.pixels().y, expected.y, cv::NORM_INF), 0);
  EXPECT_GT(cv::norm(frame.pixels().uv, original.uv, cv::NORM_INF), 0);

  // Behind the entry's back, the module loses its engine.
  qoa_deblur::deblur_release();
  const Frame before = frame.pixels().clone();
  EXPECT_THAT(debug_log_of(process), Not(HasSubstr("re-init")));
  EXPECT_EQ(psnr(frame.pixels().uv, before.uv), 100);

  EXPECT_THAT(debug_log_of(finalizeHDR), HasSubstr("front depurple finalize"));
  EXPECT_THAT(debug_log_of(finalizeHDR), Not(HasSubstr("front depurple finalize")));
}

}  // namespace
}  // namespace qohdr::test
