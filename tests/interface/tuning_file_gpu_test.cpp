// The shipped tuning file spells out what the library does without one.
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/interface/modes.h"
#include "tests/interface/photograph.h"

namespace qohdr::test {
namespace {

class TuningFile : public WholeCapture {
 protected:
  static std::string shipped() {
    std::ostringstream text;
    text << std::ifstream(SHIPPED_TUNING_FILE).rdbuf();
    return text.str();
  }

  // The largest difference that a file makes to any sample.
  static double effect_of(const std::string& yaml, const tools::Burst& burst) {
    take_photograph(burst);  // some modes remember the scene
    const Frame plain = take_photograph(burst).frame;
    const ScopedTuning tuning(yaml);
    const Frame tuned = take_photograph(burst).frame;
    return std::max(cv::norm(plain.y, tuned.y, cv::NORM_INF),
                    cv::norm(plain.uv, tuned.uv, cv::NORM_INF));
  }

  // The one kind of normal capture whose curves come from the file.
  tools::Burst much_clipped() const {
    tools::Burst burst = shoot(scene_, {12, 0, 18});
    burst.evs = {0, -12, 6};
    return burst;
  }
};

// The whole file, and one that only switches a dump off: what a file leaves out keeps its value.
TEST_F(TuningFile, ChangesNoModesPicture) {
  for (const std::string& yaml :
       {shipped(), std::string("global_config: {dump: {INPUT: false}}")}) {
    SCOPED_TRACE(yaml.substr(0, 40));
    for (const Mode& mode : all_modes()) {
      const ScopedProperty product("ro.build.product", mode.product);
      tools::Burst burst = mode.shoot(scene_);
      burst.faces = {scene_.object()};
      EXPECT_LE(effect_of(yaml, burst), 1) << mode;
      if (mode.camera != SELFIE_CAMERA1) continue;
      burst.type = QOAI_HDR_LOWLIGHT;
      EXPECT_LE(effect_of(yaml, burst), 1) << mode << " in low light";
    }

    tools::Burst burst = much_clipped();
    for (const CameraId camera : {REAR_CAMERA1, REAR_EXTRA_WIDE}) {
      burst.camera = camera;
      EXPECT_LE(effect_of(yaml, burst), 1) << "camera " << +camera;
    }
  }
}

TEST_F(TuningFile, ItsCurvesReachThePicture) {
  const std::string narrow = std::regex_replace(shipped(), std::regex("sigma: 36"), "sigma: 12");
  EXPECT_GT(effect_of(narrow, much_clipped()), 5);
  for (const Mode& mode : all_modes()) {
    if (mode.type != QOAI_HDR_LOWLIGHT && mode.branch != std::string("IS")) continue;
    EXPECT_GT(effect_of(narrow, mode.shoot(scene_)), 5) << mode;
  }
}

}  // namespace
}  // namespace qohdr::test
