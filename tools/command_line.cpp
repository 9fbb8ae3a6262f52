/*
 * Reads the arguments in one pass and settles the rest afterwards. parse_command_line collects
 * bare words as frames and hands each option with its value to apply, which stores it in the
 * options or picks the mode. Only then does complete check the whole and fill in defaults, because
 * these depend on the frame count, mode and camera, which may come in any order. Bad input leaves
 * through require as an exception.
 */
#include "tools/command_line.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "tools/frame.h"

namespace tools {

const char kUsage[] = R"(Usage: qohdr_host [OPTION]... -o OUTPUT FRAME...

Fuses differently exposed frames of one size into one photograph. Files that end in .nv12 or .yuv
hold packed NV12; all others are images.

  -o, --output FILE   where the photograph goes
  --ev LIST           each frame's EV in sixths of a stop (default: the mode's)
  --mode MODE         frames  default EVs
      normal          3-5     -12,0,12  (the default)
      selfie          3       -24,-12,0
      low-light       3       -12,0,12
                      4       -12,0,0,0
      flash           3       -24,-12,0
      bokeh           2-3     -12,0 or -24,-12,0
      super-resolution        as bokeh
      v2              3       -12,0,12; on a front camera -24,-12,0
  --camera ID         0 and 1 are front cameras, 10 to 15 rear ones (default: 10; selfie: 0)
  --rotate DEGREES    0, 90, 180 or 270: how the frames must turn to be upright
  --zoom FACTOR       default 1
  --crop X,Y,W,H      the part of the other frames that the reference shows
  --face X,Y,W,H      a face box; up to eight
  --size WxH          of NV12 frames
  -v, --verbose       show the library's log
  -h, --help          show this text
)";

namespace {

struct Mode {
  std::string_view name;
  HdrType type;
  size_t min_frames, max_frames;
  bool brightest_is_reference;
};
// The first entry is the default mode. "v2" shares its HdrType with "normal", so only the name can
// tell them apart later.
constexpr Mode kModes[] = {
    {"normal", QOAI_HDR_NORMAL, 3, 5, false},      {"selfie", QOAI_HDR_NORMAL, 3, 3, true},
    {"low-light", QOAI_HDR_LOWLIGHT, 3, 4, false}, {"flash", QOAI_HDR_FLASH, 3, 3, true},
    {"bokeh", QOAI_HDR_BOKEH, 2, 3, true},         {"super-resolution", QOAI_HDR_SR, 2, 3, true},
    {"v2", QOAI_HDR_NORMAL, 3, 3, false}};

void require(bool holds, const std::string& complaint) {
  if (!holds) throw std::runtime_error(complaint);
}

// An option with its value.
struct Argument {
  std::string name;
  // Views the text of the argument array, which must outlive this object.
  std::string_view value;

  void expect(bool holds, const char* wanted) const {
    require(holds, name + " wants " + wanted + ", not '" + std::string(value) + "'");
  }

  template <typename Number>
  std::vector<Number> numbers(char separator, const char* wanted) const {
    std::vector<Number> list;
    // from_chars stops at the separator, `at` moves there and ++at steps over it: "-12,0,12" gives
    // three numbers. An empty value or a trailing separator leaves nothing to parse and is
    // refused, as are a leading plus sign, a space and a number too large for the type. `next` is
    // compared with the end before it is read.
    for (const char *at = value.data(), *end = at + value.size();; ++at) {
      const auto [next, error] = std::from_chars(at, end, list.emplace_back());
      expect(error == std::errc() && (next == end || *next == separator), wanted);
      if (next == end) return list;
      at = next;
    }
  }

  // `count` numbers from `low` to `high`.
  template <typename Number>
  std::vector<Number> bounded(size_t count, Number low, Number high, const char* wanted,
                              char separator = ',') const {
    const std::vector<Number> list = numbers<Number>(separator, wanted);
    // Both comparisons are false for NaN, so "nan" is refused as a zoom factor.
    const auto in_range = [&](Number number) { return number >= low && number <= high; };
    // A count of 0 accepts a list of any length, as --ev needs: its length can be checked only
    // when all frames are known.
    expect((count == 0 || list.size() == count) && std::ranges::all_of(list, in_range), wanted);
    return list;
  }

  // A width or height of 0 passes; such a crop is empty and so means the whole frame.
  cv::Rect box() const {
    const std::vector<int> n = bounded(4, 0, kMaxFrameSide, "X,Y,W,H");
    return {n[0], n[1], n[2], n[3]};
  }
};

// Needs the final camera, since IDs below REAR_CAMERA1 count as front ones and get the darker
// bracket. Other counts than those handled here have no default and ask for --ev.
std::vector<int> default_evs(const Mode& mode, const Burst& burst, size_t frames) {
  if (frames == 2) return {-12, 0};
  if (frames == 4 && mode.type == QOAI_HDR_LOWLIGHT) return {-12, 0, 0, 0};
  require(frames == 3, "--ev is needed for " + std::to_string(frames) + " frames");
  if (mode.brightest_is_reference || burst.camera < REAR_CAMERA1) return {-24, -12, 0};
  return {-12, 0, 12};
}

// `mode` is a reference to the caller's pointer, so --mode can switch it to another table entry.
// Repeated options replace the earlier value, except --face, which adds a box.
void apply(const Argument& argument, Options& options, const Mode*& mode) {
  Burst& burst = options.burst;
  const std::string& name = argument.name;
  if (name == "-o" || name == "--output") {
    options.output = argument.value;
  } else if (name == "--ev") {
    burst.evs = argument.bounded(0, -60, 60, "EVs from -60 to 60, such as -12,0,12");
  } else if (name == "--mode") {
    // An unknown name yields the end of the table, and the check below throws before that pointer
    // can be read.
    mode = std::ranges::find(kModes, argument.value, &Mode::name);
    argument.expect(mode != std::end(kModes), "one of the modes that --help lists");
  } else if (name == "--camera") {
    // The range matches the uint8_t field, so no accepted ID is cut short.
    burst.camera = argument.bounded(1, 0, 255, "a number from 0 to 255")[0];
  } else if (name == "--rotate") {
    const int degrees = argument.bounded(1, 0, 270, "0, 90, 180 or 270")[0];
    // The range alone would let 45 through; 270 is stored as 3 quarter turns.
    argument.expect(degrees % 90 == 0, "0, 90, 180 or 270");
    burst.orientation = degrees / 90;
  } else if (name == "--zoom") {
    // The float bounds make the parser read a fraction; with int bounds "1.5" would be refused at
    // the point.
    burst.zoom = argument.bounded(1, 0.1f, 200.f, "a factor from 0.1 to 200")[0];
  } else if (name == "--crop") {
    burst.crop = argument.box();
  } else if (name == "--face") {
    burst.faces.push_back(argument.box());
    require(burst.faces.size() <= 8, "at most eight faces can be given");
  } else if (name == "--size") {
    options.nv12_size = parse_nv12_size(argument.value);
  } else {
    require(false, "unknown option " + name + "; see --help");
  }
}

void complete(Options& options, const Mode& mode) {
  Burst& burst = options.burst;
  const size_t frames = options.inputs.size();
  require(frames > 0, "no frames given; see --help");
  require(!options.output.empty(), "no output given; use -o");
  require(
      frames >= mode.min_frames && frames <= mode.max_frames,
      "the " + std::string(mode.name) + " mode cannot take " + std::to_string(frames) + " frames");
  burst.type = mode.type;
  options.v2 = mode.name == "v2";
  // Must precede default_evs, which looks at the camera. The camera starts out as a rear one, so
  // selfie mode without --camera ends up on the front camera; a rear one given explicitly is
  // replaced too.
  if (mode.name == "selfie" && burst.camera >= REAR_CAMERA1) burst.camera = SELFIE_CAMERA1;
  if (burst.evs.empty()) burst.evs = default_evs(mode, burst, frames);
  require(burst.evs.size() == frames, "--ev needs one value for each frame");
}

}  // namespace

Options parse_command_line(std::span<char*> arguments) {
  Options options;
  const Mode* mode = &kModes[0];
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string word = arguments[i];
    if (word == "-h" || word == "--help") {
      // Returns at once, so help needs neither frames nor an output and ignores whatever follows.
      options.help = true;
      return options;
    }
    if (word == "-v" || word == "--verbose") {
      options.verbose = true;
    } else if (word.starts_with('-')) {
      // The next word is taken as the value even if it starts with a dash, which lets "--ev
      // -12,0,12" work.
      require(++i < arguments.size(), word + " lacks a value, or is no option; see --help");
      apply({word, arguments[i]}, options, mode);
    } else {
      options.inputs.push_back(word);
    }
  }
  complete(options, *mode);
  return options;
}

}  // namespace tools
