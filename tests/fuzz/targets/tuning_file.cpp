// A byte that chooses a capture, then the tuning file that the capture is to use.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/dump_config.h"
#include "tests/fuzz/awkward_values.h"
#include "tests/fuzz/captures/quick_frames.h"
#include "tests/interface/modes.h"
#include "tests/support/settings.h"

namespace fuzz {
namespace {

using qohdr::test::Mode;

struct Capture {
  Mode mode;
  cv::Size size;
  int overexposure = 0;  // in sixths of a stop
};

// Between them they read every key.
std::vector<Capture> captures() {
  // The first input byte picks from this list by position, so an entry put in the middle shifts
  // the captures that later bytes choose.
  const cv::Size small(200, 136);
  std::vector<Capture> list;
  for (const Mode& mode : qohdr::test::all_modes()) list.push_back({mode, small});
  const auto add = [&](const char* name, HdrType type, uint8_t camera, const char* product,
                       std::vector<int> evs, cv::Size size, int overexposure) {
    list.push_back({{name, "", "", type, camera, product, evs, 0}, size, overexposure});
  };
  // The offset lifts the whole burst: 0, -12 and 6 become 24, 12 and 30, so even the darkest frame
  // is two stops over.
  add("clipped", QOAI_HDR_NORMAL, REAR_CAMERA1, "", {0, -12, 6}, small, 24);
  add("clipped_wide", QOAI_HDR_NORMAL, REAR_EXTRA_WIDE, "", {0, -12, 6}, small, 24);
  add("dark_selfie", QOAI_HDR_LOWLIGHT, SELFIE_CAMERA1, "", {-24, -12, 0}, small, 0);
  add("aligned", QOAI_HDR_NORMAL, REAR_CAMERA1, "", {-12, 0, 12}, kFullSize, 0);
  add("aligned_v2", QOAI_HDR_NORMAL, REAR_CAMERA1, "tqr", {-12, 0, 12}, kFullSize, 0);
  return list;
}

bool take(const Capture& capture) {
  const Mode& mode = capture.mode;
  const qohdr::test::ScopedProperty product("ro.build.product", mode.product);
  tools::Burst burst = {{}, mode.evs, mode.type, mode.camera};
  for (const int ev : mode.evs) {
    // The last argument tests the mode's own ev, so the frame at 0 is still told apart when
    // overexposure moves it to 24.
    burst.frames.push_back(
        quick_frame(capture.size, Content::kScene, ev + capture.overexposure, ev != 0));
  }
  burst.faces = {{{16, 16}, capture.size / 3}};
  return take_photograph(burst).result == 0;
}

// A comment may hold a colon and a space, which replace_a_value would take for a key. The dot
// stops at line ends, so the lines stay apart.
std::string shipped_file_without_comments() {
  std::ostringstream text;
  text << std::ifstream(SHIPPED_TUNING_FILE).rdbuf();
  return std::regex_replace(text.str(), std::regex(" *#.*"), "");
}

// Turns false into true every time. Anything else becomes a fixed word one time in eight, an
// integer three times and a float four. Text that is no number counts as 0, and the integer is
// drawn from 12 if the old value is 12.5.
std::string awkward_value(const std::string& old, Random& random) {
  static constexpr const char* kOthers[] = {"true", "false", "~", "[]", "{}", "normal", "leftmax"};
  if (old == "false") return "true";
  std::ostringstream text;
  const float number = std::strtof(old.c_str(), nullptr);
  const int kind = below(8, random);
  if (kind == 0) {
    text << any_of(kOthers, random);
  } else if (kind < 4) {
    text << awkward_integer(std::strtol(old.c_str(), nullptr, 10), random);
  } else {
    text << awkward_float(number, random);
  }
  return text.str();
}

// Of the first key after a random place.
void replace_a_value(std::string& yaml, Random& random) {
  const size_t colon = yaml.find(": ", below(yaml.size(), random));
  if (colon == std::string::npos) return;
  const size_t start = colon + 2;
  // In "{a: 12, b: 3}" the first colon gives start 4 and the comma ends the value, so old is "12".
  // If no end is found, substr stops at the end of the text.
  const std::string old = yaml.substr(start, yaml.find_first_of(",}\n", start) - start);
  // Aliases elsewhere may refer to an anchor, and a brace opens a nested map, so replacing either
  // would disturb more than one value.
  if (old.find_first_of("&{") != std::string::npos) return;
  yaml.replace(start, old.size(), awkward_value(old, random));
}

}  // namespace

// The driver would take the file only after finalizeHDR, which costs more than the capture.
bool run(std::span<const uint8_t> input) {
  static const std::vector<Capture> kCaptures = captures();
  static const qohdr::test::ScopedDeviceRoot device;
  if (input.empty()) return false;
  const auto tuning = qohdr::Tuning::parse({input.begin() + 1, input.end()});
  if (!tuning) return false;

  prepare_library();
  // These settings outlast the call, so each run sets them again before its capture.
  qohdr::set_tuning_config(*tuning);
  const qohdr::Tuning switches = (*tuning)["global_config"]["dump"];
  qohdr::load_dump_stage_flags(switches);
  qohdr::set_dump_config(switches);
  qohdr::set_dump_prefix(device.path("/dumps/"));
  return take(kCaptures[input[0] % kCaptures.size()]);
}

std::vector<Seed> seeds() {
  const std::string yaml = shipped_file_without_comments();
  std::vector<Seed> seeds;
  for (const Capture& capture : captures()) {
    // The number of seeds so far is this capture's position, which run reads back from input[0].
    const std::string input = static_cast<char>(seeds.size()) + yaml;
    seeds.push_back({capture.mode.name, {input.begin(), input.end()}});
  }
  return seeds;
}

// A capture reads few of the keys, so many change at once.
void mutate(Bytes& input, Random& random) {
  if (input.empty()) return;
  // Done before the copy into text, which replaces the whole input at the end.
  if (below(4, random) == 0) input[0] = random();
  std::string text(input.begin(), input.end());
  for (int i = 0; i < 8; ++i) replace_a_value(text, random);
  input.assign(text.begin(), text.end());
}

}  // namespace fuzz
