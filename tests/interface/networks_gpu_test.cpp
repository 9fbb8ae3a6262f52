// The networks where the library uses them. Their failure is silent, so these tests give them
// weights whose work shows.
#include <gmock/gmock.h>

#include "bokeh/portrait_segmenter.h"
#include "capture/faces/face_models.h"
#include "depurple/depurple.h"
#include "interface/front_depurple.h"
#include "platform/device.h"
#include "tests/interface/photograph.h"
#include "tests/models/test_weights.h"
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

  void see_red_as_person() {
    const auto segmenter = std::make_shared<bokeh::VexaPortraitSegmenter>(models::Model(weights_));
    segmenter->Init();
    ASSERT_TRUE(segmenter->runs_on(vexa::RT_OPENCL));
    install_portrait_segmenter(segmenter);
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
  tools::Burst burst = shoot_red(person, {-12, 0});
  burst.type = QOAI_HDR_BOKEH;
  burst.orientation = 1;
  burst.zoom = 2;  // so there is a person, although no face is found
  const ScopedDeviceRoot device;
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
  tools::Burst burst = shoot_red({0, 0, 400, 480}, {-24, -12, 0});
  burst.camera = SELFIE_CAMERA1;
  tools::Photograph photograph;
  const auto capture = [&] { photograph = take_photograph(burst); };
  EXPECT_THAT(debug_log_of(capture),
              AllOf(HasSubstr("new vexa engine"), HasSubstr("invalid_mask")));
  const cv::Mat with_nobody = photograph.frame.y;

  see_red_as_person();
  EXPECT_THAT(debug_log_of(capture), Not(HasSubstr("invalid_mask")));
  expect_fused(photograph, "I2", "N2");
  EXPECT_LT(psnr(photograph.frame.y, with_nobody), 40);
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
