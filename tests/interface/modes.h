// The capture modes, each with a burst of its kind.
#pragma once

#include <ostream>
#include <vector>

#include "tools/burst.h"
#include "tools/camera_service.h"

namespace qohdr::test {

// Pairs the burst a capture mode takes with the stages it should run: shoot() renders the burst,
// and the tests compare the resulting photograph's debug names with branch and fusion.
struct Mode {
  const char* name;
  const char* branch;
  const char* fusion;
  HdrType type;
  uint8_t camera;
  const char* product;  // "ro.build.product"
  // In sixths of a stop, one per frame: -12 is two stops below 0, a quarter of its light.
  std::vector<int> evs;
  // Indexes both evs and the rendered frames, so it must stay below evs.size().
  size_t reference;

  // Hand-held, with a little noise.
  tools::Burst shoot(const Scene& scene) const {
    const Motion motion = {.reference = reference, .hand_held = true, .noise = 1.5};
    return {render_burst(scene, plan_burst(evs, motion)), evs, type, camera};
  }

  // PrintToStringParamName builds test names from this, so each must be unique and hold only
  // letters, digits and underscores.
  friend std::ostream& operator<<(std::ostream& out, const Mode& mode) { return out << mode.name; }
};

// Tests also pick modes by name, so renaming an entry means changing them too.
inline std::vector<Mode> all_modes() {
  return {
      {"normal", "I", "N", QOAI_HDR_NORMAL, REAR_CAMERA1, "", {-12, 0, 12}, 1},
      {"two_darker", "I", "N", QOAI_HDR_NORMAL, REAR_CAMERA1, "", {-24, -12, 0}, 2},
      {"selfie", "IS", "NS", QOAI_HDR_NORMAL, SELFIE_CAMERA1, "", {-24, -12, 0}, 2},
      {"low_light", "IL", "NL2", QOAI_HDR_LOWLIGHT, REAR_CAMERA1, "", {-12, 0, 12}, 1},
      {"low_light_4", "IL2", "NL2", QOAI_HDR_LOWLIGHT, REAR_CAMERA1, "", {-12, 0, 0, 0}, 1},
      {"flash", "IF", "NF", QOAI_HDR_FLASH, REAR_CAMERA1, "", {-24, -12, 0}, 2},
      {"bokeh", "IB", "N0mm", QOAI_HDR_BOKEH, REAR_CAMERA1, "", {-12, 0}, 1},
      {"super_resolution", "IB", "N0mm", QOAI_HDR_SR, REAR_CAMERA1, "", {-24, -12, 0}, 2},
      {"v2", "I2", "N2", QOAI_HDR_NORMAL, REAR_CAMERA1, "tqr", {-12, 0, 12}, 1},
      {"v2_front", "I2", "N2", QOAI_HDR_NORMAL, SELFIE_CAMERA1, "tqr", {-24, -12, 0}, 2},
  };
}

}  // namespace qohdr::test
