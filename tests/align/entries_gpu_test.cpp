// Every entry of localAlign that fills GPU images, but for process_zoom.

#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "align/local_align.h"
#include "tests/align/truth.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

// One call: what goes in, and what comes out.
struct Call {
  explicit Call(const std::vector<YuvPlanes>& frames, int ref) : ref(ref) {
    args.meta.config.camera_id = REAR_CAMERA1;
    for (const YuvPlanes& frame : frames) {
      y.push_back(frame.y);
      uv.push_back(frame.uv);
      y_clis.push_back(std::make_shared<ClImage>(poisoned(frame.y.size(), CV_8UC1)));
      uv_clis.push_back(std::make_shared<ClImage>(poisoned(frame.uv.size(), CV_8UC2)));
    }
  }

  YuvPlanes result(int i) const { return {y_clis[i]->to_mat(), uv_clis[i]->to_mat()}; }

  HdrImplementArgs args;
  std::vector<cv::Mat> y, uv;
  SharedImages y_clis, uv_clis;
  int ref;
  TaskGroup* earlier_work = nullptr;
  std::vector<FlowPair> flows;
  bool flag = false;
  int ghost = -1;
};

void process(Call& c) {
  c.flows =
      localAlign(c.args).process(c.y, c.uv, c.y_clis, c.uv_clis, c.ref, c.flag, c.earlier_work);
}
void staggered(Call& c) {
  c.args.use_stagger = true;
  process(c);
}
void staged_in_first(Call& c) {
  c.args.stage_in_first_images = true;
  process(c);
}
void v2(Call& c) {
  c.flows = localAlign(c.args).process(c.y, c.uv, c.y_clis, c.uv_clis, c.ref, c.flag, c.ghost);
}
void flash(Call& c) { localAlign(c.args).process_flash(c.y, c.uv, c.y_clis, c.uv_clis, c.ref); }
void bokeh(Call& c) { localAlign(c.args).process_bokeh(c.y, c.uv, c.y_clis, c.uv_clis, c.ref); }
void low_light(Call& c) {
  localAlign(c.args).process_ll_v2(c.y, c.uv, c.y_clis, c.uv_clis, c.ref, c.flag);
}
void darker_equal(Call& c) {
  localAlign(c.args).process_darker_equal_light(c.y, c.uv, c.y_clis, c.uv_clis, c.ref, false);
}

// A frame from -2 to +2 stops; the further from 0, the further it has moved, unless it is `still`.
struct Shot {
  const Bracket& bracket() const {
    static const Bracket kDarker(2), kBrighter(0);
    return stops < 0 ? kDarker : kBrighter;
  }
  int index() const { return stops < 0 ? stops + 2 : stops; }
  YuvPlanes planes() const {
    return still ? bracket().truth[index()]
                 : YuvPlanes{bracket().y[index()], bracket().uv[index()]};
  }

  int stops;
  bool still = false;
  bool aligned = !still;  // else it must come out as it went in
};
Shot still(int stops) { return {stops, true}; }
Shot spare(int stops) { return {stops, false, false}; }

std::vector<YuvPlanes> planes_of_shots(const std::vector<Shot>& shots) {
  std::vector<YuvPlanes> frames;
  for (const Shot& shot : shots) frames.push_back(shot.planes());
  return frames;
}

enum Flag { kUntouched, kSetByHomography, kSetByNone };

// In pixels. A homography of matched blocks is right to a fraction of a pixel, no better. What it
// misses remains in a darker frame wherever that differs too little for the flow to be searched, or
// to be preferred.
struct Tolerance {
  float with_homography = 1;
  float coarse_flow = 1;  // a rear camera's, at level 2
  float fine_flow = 1;
};

struct Entry {
  std::string name;
  Tolerance tolerance;
  void (*run)(Call&);
  int ref;
  std::vector<Shot> shots;
  std::vector<int> order{};  // the shots in the images, if they change places
  Flag flag = kUntouched;
  size_t flows = 0;
  std::string switches{};
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.name; }

const Shot kRef = still(0);

const Entry kEntries[] = {
    {"Selfie", {}, process, 2, {{-2}, {-1}, kRef, spare(1)}, {}, kUntouched, 2},
    {"ReferenceFirst",
     {1.25, 1.25},
     process,
     0,
     {kRef, spare(-1), {1}, {-1}},
     {1, 3, 2, 0},
     kUntouched,
     2},
    {"Neighbours", {1.75}, process, 1, {{-1}, kRef, {1}}, {}, kSetByNone, 2},
    {"NeighboursOfFour",
     {1.75},
     process,
     1,
     {spare(2), {-1}, {1}, kRef},
     {1, 3, 2, 0},
     kSetByNone,
     2,
     "use_warp_perspective: true, use_redness_mask: false"},
    {"NeighboursStagedInFirst",
     {1.75, 1.25},
     staged_in_first,
     1,
     {{-1}, kRef, {1}},
     {},
     kSetByNone,
     2},
    {"StaggeredPairs",
     {1.5, 1.25},
     staggered,
     0,
     {{1}, {-1}, kRef, {-1}, kRef, spare(2)},
     {},
     kUntouched,
     2},
    {"StaggeredChain",
     {2.75, 2.5},
     staggered,
     1,
     {{1}, kRef, {-1}, {-2}, spare(2)},
     {},
     kUntouched,
     1},
    {"V2Front", {}, v2, 2, {{-2}, {-1}, kRef}, {}, kUntouched, 2},
    {"V2Rear", {1.5}, v2, 1, {{-1}, kRef, {1}, spare(2)}, {}, kSetByNone, 2},
    {"V2Trilateral",
     {1.5},
     v2,
     1,
     {{-1}, kRef, {1}},
     {},
     kSetByNone,
     2,
     "use_cross_trilateral: true"},
    {"Flash", {0.75, 1.25, 1.25}, flash, 2, {{-2}, {-1}, kRef}},
    {"FlashInTheMiddle", {1.5, 1.25, 1.25}, flash, 1, {{-1}, kRef, {1}}},
    {"Bokeh", {1.5}, bokeh, 2, {{-2}, {-1}, kRef}},
    {"LowLight", {}, low_light, 2, {{-1}, {1}, still(1), {1}}, {}, kSetByHomography},
    {"LowLightOfThree", {}, low_light, 1, {{-1}, kRef, spare(1)}, {}, kSetByHomography},
    {"DarkerEqualLight", {}, darker_equal, 1, {{-1}, still(1), {1}}},
};

std::string tuning_of(const std::string& switches, bool with_homography = true) {
  return "algo_params: {align: {local_align: {" + switches + "}, global_align: {" +
         (with_homography ? "" : "area_num_in_width: 0") + "}}}";
}

class EveryEntry : public GpuTest, public testing::WithParamInterface<Entry> {};

TEST_P(EveryEntry, LandsEveryExposureOnTheReference) {
  const Entry& entry = GetParam();
  const struct {
    bool with_homography;
    uint8_t camera;
    float tolerance;
  } kConditions[] = {{true, REAR_CAMERA1, entry.tolerance.with_homography},
                     {false, REAR_CAMERA1, entry.tolerance.coarse_flow},
                     {false, SELFIE_CAMERA1, entry.tolerance.fine_flow}};
  for (const auto& [with_homography, camera, tolerance] : kConditions) {
    SCOPED_TRACE(testing::Message() << "homography " << with_homography << ", camera " << +camera);
    const ScopedTuning tuning(tuning_of(entry.switches, with_homography));
    Call call(planes_of_shots(entry.shots), entry.ref);
    call.args.meta.config.camera_id = camera;
    entry.run(call);

    for (int i = 0; i < std::ssize(entry.shots); ++i) {
      const Shot& shot = entry.shots[entry.order.empty() ? i : entry.order[i]];
      if (shot.aligned) {
        EXPECT_TRUE(shot.bracket().is_aligned(shot.index(), call.result(i), tolerance))
            << "image " << i;
      } else {
        EXPECT_TRUE(same_pixels(call.result(i), shot.planes())) << "image " << i;
      }
    }
    EXPECT_EQ(call.flag, entry.flag == (with_homography ? kSetByHomography : kSetByNone));
    EXPECT_EQ(call.flows.size(), entry.flows);
  }
}

TEST_P(EveryEntry, LeavesAStillBurstOfAnySizeAsItIs) {
  const Entry& entry = GetParam();
  const ScopedTuning tuning(tuning_of(entry.switches));
  for (const cv::Size size : {cv::Size(16, 16), {30, 18}, {400, 16}, {134, 374}}) {
    const YuvPlanes frame = {texture(size), noise(size / 2, CV_8UC2)};
    Call call(std::vector(entry.shots.size(), frame), entry.ref);
    entry.run(call);
    for (int i = 0; i < std::ssize(entry.shots); ++i) {
      EXPECT_GT(psnr(call.result(i).y, frame.y), 35) << size << ", image " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, EveryEntry, testing::ValuesIn(kEntries),
                         testing::PrintToStringParamName());

using LocalAlign = GpuTest;

const cv::Size kSize(640, 512);

YuvPlanes textured(cv::Point2f shift = {}) {
  return {moved(texture(kSize), shift), cv::Mat(kSize / 2, CV_8UC2, {128, 128})};
}

// What the camera takes of `frame`: its luma moved by `shake`, where the camera moved, and noise
// of `sigma` grey levels from `rng`.
YuvPlanes photographed(const YuvPlanes& frame, cv::Point2f shake, double sigma,
                       cv::RNG& rng = cv::theRNG()) {
  cv::Mat y = shake == cv::Point2f() ? frame.y.clone() : moved(frame.y, shake);
  cv::Mat noise(frame.y.size(), CV_16S);
  rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
  cv::add(y, noise, y, cv::noArray(), CV_8U);
  return {y, frame.uv};
}

TEST_F(LocalAlign, ReturnsTheSelfiesFlowsInFullSizePixels) {
  const cv::Point2f shifts[] = {{-8, 2}, {6, 4}};
  Call call({textured(shifts[0]), textured(shifts[1]), textured()}, 2);
  process(call);
  for (int i = 0; i < 2; ++i) {
    const auto& [x, y] = call.flows.at(i);
    EXPECT_LT(flow_error({x / 2, y / 2}, shifts[i], /*margin=*/2), 0.5);
  }
}

// Where the reference is burnt out, nothing can tell whether the middle frame moved there by
// itself. The dark frame of a chain, which is aligned to the middle one, keeps to the camera's
// motion there. A flash burst aligns the dark frame to the reference itself, and must not be led by
// the middle frame either.
TEST_F(LocalAlign, KeepsTheDarkFrameToTheCameraWhereTheReferenceIsBurntOut) {
  Bracket bracket(2, /*moving_patch=*/false);
  bracket.move_within_window(1, {6, 0});
  const std::vector<YuvPlanes> frames = {
      {bracket.y[0], bracket.uv[0]}, {bracket.y[1], bracket.uv[1]}, {bracket.y[2], bracket.uv[2]}};
  const struct {
    const char* name;
    void (*run)(Call&);
  } kEntries[] = {{"selfie", process}, {"v2", v2}, {"flash", flash}};
  for (const auto& [name, run] : kEntries) {
    SCOPED_TRACE(name);
    Call call(frames, 2);
    run(call);
    EXPECT_LT(displacement(call.result(0).y, bracket.truth[0].y, Bracket::inside_window()), 2);
  }
}

// A disc of lit water that moved far between the exposures, across what is burnt out in the
// reference: the middle frame has it to the right of the reference's, the dark frame as far to the
// left. The reference shows the disc's outline against the rocks around it, and the middle frame's
// flow follows it there, unless the rocks within `sunlit` are as bright as the water.
struct MovedWater {
  // In a frame of 2048 x 1536, or as much of a frame `scale` times as wide. Its ripples are the
  // same in every exposure, or `changing`.
  explicit MovedWater(double scale = 1, bool changing = false, cv::Rect sunlit = {})
      : size(cvRound(2048 * scale), cvRound(1536 * scale)),
        radius(cvRound(153 * scale)),
        step(cvRound(123 * scale)),
        box(cvRound(819 * scale), cvRound(691 * scale), 2 * radius + 1, 2 * radius + 1),
        rocks(texture(size, 1) * 0.5 + 30),
        disc(box.size(), CV_8UC1, cv::Scalar(0)) {
    for (const int seed : changing ? std::vector{7, 8, 3} : std::vector{7, 7, 7}) {
      texture(box.size(), seed).convertTo(water.emplace_back(), CV_32F, 0.6, 300);
    }
    cv::circle(disc, {radius, radius}, radius, 255, -1);
    if (!sunlit.empty()) rocks(sunlit) += 350;
    take();
  }
  // Takes the three frames of the scene as it stands, after any change to its rocks.
  void take() {
    const cv::Mat grey(size / 2, CV_8UC2, {128, 128});
    frames = {{exposure(-step, 0.25), grey}, {exposure(step, 0.5), grey}, {exposure(0, 1), grey}};
  }
  // The luma of an exposure of `gain` with the disc moved by `offset` pixels to the right.
  cv::Mat exposure(int offset, double gain) const {
    cv::Mat1f scene = rocks.clone();
    water[gain < 0.3 ? 0 : gain < 1 ? 1 : 2].copyTo(scene(box + cv::Point(offset, 0)), disc);
    cv::Mat y;
    scene.convertTo(y, CV_8U, gain);
    return y;
  }
  // The middle of the disc as the reference has it, clear of its outline.
  cv::Rect inside() const { return {box.tl() + cv::Point(radius, radius) / 2, box.size() / 2}; }

  cv::Size size;
  int radius;
  int step;      // pixels right in the middle frame, left in the dark one
  cv::Rect box;  // in the reference
  cv::Mat1f rocks;
  std::vector<cv::Mat1f> water;  // of the dark, middle and reference exposures; above white in it
  cv::Mat disc;
  std::vector<YuvPlanes> frames;
};

// Aligns the burst on the front camera, with the reference last, by the selfie entry and by the V2
// one, and hands each call to `check`.
template <typename Check>
void for_each_front_entry(const MovedWater& burst, Check check) {
  const struct {
    const char* name;
    void (*run)(Call&);
  } kEntries[] = {{"selfie", process}, {"v2", v2}};
  for (const auto& [name, run] : kEntries) {
    SCOPED_TRACE(name);
    Call call(burst.frames, 2);
    call.args.meta.config.camera_id = SELFIE_CAMERA1;
    run(call);
    check(call);
  }
}

// Kept to the camera inside the burnt-out disc, the dark frame showed its own disc, a third of a
// disc off, and the rocks beside it, which the fusion carried into the picture as a seam down the
// disc. It follows the middle frame instead, and shows its disc where the reference has it, as far
// off as the middle frame's, which only the outline steers: about a pixel.
TEST_F(LocalAlign, LetsTheDarkFrameFollowAThingThatTheMiddleFrameFollowedAcrossABurntOutPart) {
  const MovedWater burst;
  // The dark frame with its disc as the reference's.
  const cv::Mat at_rest = burst.exposure(0, 0.25);
  for_each_front_entry(burst, [&](const Call& call) {
    EXPECT_LT(displacement(call.result(0).y, at_rest, burst.inside()), 2);
  });
}

// Where the rocks around the disc are sunlit, the reference clips them with the disc, and shows
// the disc only as white: the middle frame's search finds nothing of it to follow, and both darker
// frames kept the disc at the middle frame's place, which the fusion cut to the reference's white
// outline. The dark frame, as it came, shows the disc a step on from the middle frame's, and leads
// that one back to the reference's place, between the two, where the dark frame follows it.
TEST_F(LocalAlign, TakesTheDarkerFramesThingBackWhereTheReferenceClipsItWithTheGroundAround) {
  const MovedWater burst(1, false, {560, 560, 740, 560});
  ASSERT_EQ(cv::countNonZero(burst.frames[2].y({600, 600, 660, 480}) < 255), 0);
  const cv::Mat at_rest[] = {burst.exposure(0, 0.25), burst.exposure(0, 0.5)};
  for_each_front_entry(burst, [&](const Call& call) {
    for (const int i : {0, 1}) {
      EXPECT_LT(displacement(call.result(i).y, at_rest[i], burst.inside()), 2) << "frame " << i;
    }
  });
}

// A near-white tower over the left side of the reference's disc, which the reference clips with
// the disc and the middle frame shows just short of white, and a wall half as bright beside it.
// The dark frame's disc stands over both, and the dark frame is cut out against the middle frame as
// aligned, whose disc covers a part of the tower that the middle frame, as it came, shows. A curve
// fitted on the two frames as they came, where the middle frame shows more of the white, brightened
// the dark frame's water up to ten levels past the aligned middle frame's, and the dark frame's own
// disc was left standing over the tower above and below the reference's disc: on 19 % of the tower
// there, some 25 levels darker than the tower. Fitted onto the middle frame as aligned, the
// cut-out takes it away.
TEST_F(LocalAlign, CutsTheDarkFramesThingOutOfAWhiteTowerBesideTheReferencesThing) {
  MovedWater burst;
  const cv::Rect& box = burst.box;
  const cv::Rect tower(box.x, box.y - 100, burst.step, box.height + 200);
  const cv::Rect wall(box.x - 2 * burst.step, box.y, 2 * burst.step, box.height);
  burst.rocks(tower) = burst.rocks(tower) * 0.1 + 500;
  burst.rocks(wall) = burst.rocks(wall) * 0.1 + 240;
  burst.take();
  cv::Mat beside(burst.size, CV_8UC1, cv::Scalar(0));
  beside(tower).setTo(255);
  cv::circle(beside, box.tl() + cv::Point(burst.radius, burst.radius), burst.radius + 6, 0, -1);
  const cv::Mat at_rest = burst.exposure(0, 0.25);
  for_each_front_entry(burst, [&](const Call& call) {
    cv::Mat off;
    cv::absdiff(call.result(0).y, at_rest, off);
    EXPECT_LT(cv::countNonZero((off > 16) & beside), cv::countNonZero(beside) / 10);
  });
}

// In a 12 MP frame, and with ripples that changed between the exposures, the middle frame's search
// follows the disc's outline and finds nothing to prefer inside, where the reference is white,
// which kept to the camera: its flow was a ring, and the disc came out with the middle frame's own
// disc showing through the hole, 7 % of it more than 24 levels off. The hole takes the outline's
// motion.
TEST_F(LocalAlign, CarriesTheMiddleFrameAcrossTheBurntOutInsideOfAThingThatMoved) {
  const MovedWater burst(4000 / 2048.0, /*changing=*/true);
  Call call(burst.frames, 2);
  call.args.meta.config.camera_id = SELFIE_CAMERA1;
  process(call);
  cv::Mat off;
  cv::absdiff(call.result(1).y(burst.inside()), burst.exposure(0, 0.5)(burst.inside()), off);
  EXPECT_LT(cv::countNonZero(off > 24), burst.inside().area() / 100);
}

// Hills on the horizon, beside a pole, that only the darker frames show against the burnt-out sky
// of a flash burst's reference. The levels of their sky above the hills also occur on the ground,
// where the reference shows them short of white, so the brightening curve leaves that sky grey
// against the reference's white, and a flow that pushed the hills down out of it would match
// better. The darker frames follow the camera where the reference is burnt out instead.
TEST_F(LocalAlign, MovesTheDarkerFramesOfAFlashBurstWithTheCameraAcrossABurntOutSky) {
  constexpr int kHorizon = 200;
  const cv::Rect sky(0, 0, kSize.width, 256), hills(112, kHorizon - 14, 400, 14);
  const cv::Mat ground = texture(kSize);
  std::vector<YuvPlanes> truth, frames;
  for (const double gain : {0.5, 0.75, 1.0}) {
    YuvPlanes frame = {cv::Mat(ground * gain), cv::Mat(kSize / 2, CV_8UC2, {128, 128})};
    for (int y = 0; y < sky.height; ++y) {
      frame.y.row(y) = 2 * gain * (y < kHorizon ? 200 - 90.0 * y / kHorizon : 150);
    }
    for (int x = hills.x; x < hills.br().x; ++x) {
      const int top = hills.y + cvRound(5 * (1 + std::sin(x / 30.0)));
      frame.y(cv::Rect(x, top, 1, hills.br().y - top)) = 120 * gain;
    }
    if (gain == 1) frame.y(sky) = 255;
    frame.y(cv::Rect(90, 0, 14, 300)) = 40 * gain;  // the pole
    truth.push_back(frame);
    frames.push_back(photographed(frame, gain < 1 ? cv::Point2f(6, -4) : cv::Point2f(), 2));
  }
  Call call(frames, 2);
  flash(call);
  for (const int i : {0, 1}) {
    cv::Mat off;
    cv::absdiff(call.result(i).y(grown(hills, 12)), truth[i].y(grown(hills, 12)), off);
    EXPECT_LT(cv::countNonZero(off > 24), 100) << i;
  }
}

// Aligns a flash burst, with a homography and without one, and hands each darker frame's luma to
// `check` with its index.
template <typename Check>
void for_each_darker_flash_frame(const std::vector<YuvPlanes>& frames, Check check) {
  for (const bool with_homography : {true, false}) {
    SCOPED_TRACE(testing::Message() << "homography " << with_homography);
    const ScopedTuning tuning(tuning_of("", with_homography));
    Call call(frames, 2);
    flash(call);
    for (const int i : {0, 1}) check(i, call.result(i).y);
  }
}

// A flash burst's darker frames, moved by the camera by fractions of a pixel, and wires across a
// window that is burnt out in the reference and that only they show. They keep their global warp
// on the ground, and follow the camera in the window; with a homography and without one, what the
// camera's motion has of a pixel's fraction must be kept in both: a warp by whole pixels stands the
// frame up to half a pixel off, and a wire with seams of up to 50 levels along its edges.
TEST_F(LocalAlign, LandsTheDarkerFramesOfAFlashBurstToAFractionOfAPixelAcrossABurntOutWindow) {
  const cv::Point2f kShake(6.4f, -4.4f);  // 0.4 px from whole pixels along both axes
  const cv::Rect window(160, 128, 320, 256);
  const cv::Mat ground = texture(kSize);
  std::vector<YuvPlanes> truth, frames;
  for (const double gain : {0.5, 0.75, 1.0}) {
    YuvPlanes frame = {cv::Mat(ground * gain), cv::Mat(kSize / 2, CV_8UC2, {128, 128})};
    frame.y(window) = gain == 1 ? 255 : 300 * gain;
    if (gain < 1) {
      const cv::Mat wires = frame.y(window);
      cv::line(wires, {0, 40}, {window.width, 200}, 40 * gain, 3, cv::LINE_AA);
      cv::line(wires, {100, 0}, {220, window.height}, 40 * gain, 3, cv::LINE_AA);
    }
    truth.push_back(frame);
    frames.push_back(photographed(frame, gain < 1 ? kShake : cv::Point2f(), 1));
  }
  for_each_darker_flash_frame(frames, [&](int i, const cv::Mat& aligned) {
    for (const cv::Rect area :
         {cv::Rect(40, 40, 80, 80), cv::Rect(520, 400, 80, 80), grown(window, -24)}) {
      EXPECT_LT(displacement(aligned, truth[i].y, area), 0.2) << i << ", " << area;
    }
  });
}

// The search finds nothing in a burnt-out sky, and the dark frame must follow the camera there:
// where the camera turned, that differs across the sky, and a single vector would shift its far
// side against what stands in front of it.
TEST_F(LocalAlign, MovesTheDarkFrameOfALowLightBurstWithTheCameraAcrossABurntOutSky) {
  const Bracket bracket(2, /*moving_patch=*/false);
  Call call({{bracket.y[0], bracket.uv[0]}, bracket.truth[2], bracket.truth[2]}, 1);
  low_light(call);
  EXPECT_LT(displacement(call.result(0).y, bracket.truth[0].y, Bracket::scene().window()), 0.25);
}

// A low-light burst's dark frame, moved by the camera by fractions of a pixel, and water across the
// bottom of the picture, near white in the frames of the reference's exposure, whose ripples
// changed between the exposures. The search finds a best match in the water all the same, and it
// is noise: the frame must follow the camera there, or its ripples stand pixels off and come out
// doubled; only the camera's motion places it there, to within a pixel. On the ground, with a
// homography and without one, it must keep what the flow finds of a pixel's fraction: a warp by
// whole pixels stands the frame up to half a pixel off.
TEST_F(LocalAlign, LandsTheDarkFrameOfALowLightBurstToAFractionOfAPixelAcrossChangingWater) {
  const cv::Point2f kShake(6.4f, -4.4f);  // 0.4 px from whole pixels along both axes
  const cv::Rect water(0, 416, kSize.width, kSize.height - 416);
  const cv::Mat ground = texture(kSize), ripples = texture(kSize, 7);
  YuvPlanes dark = {cv::Mat(ground * 0.5), cv::Mat(kSize / 2, CV_8UC2, {128, 128})};
  cv::Mat(ripples(water) * 0.15 + 115).copyTo(dark.y(water));
  YuvPlanes reference = {ground.clone(), dark.uv};
  cv::Mat(texture(kSize, 3)(water) * 0.06 + 238).copyTo(reference.y(water));
  std::vector<YuvPlanes> frames;
  cv::RNG rng(5);
  for (const YuvPlanes& frame : {dark, reference, reference, reference}) {
    frames.push_back(photographed(frame, frames.empty() ? kShake : cv::Point2f(), 1, rng));
  }
  for (const bool with_homography : {true, false}) {
    SCOPED_TRACE(testing::Message() << "homography " << with_homography);
    const ScopedTuning tuning(tuning_of("", with_homography));
    Call call(frames, 2);
    low_light(call);
    EXPECT_EQ(call.flag, with_homography);
    const struct {
      cv::Rect area;
      float within;  // pixels
    } kChecks[] = {{{40, 40, 80, 80}, 0.25f},
                   {{520, 200, 80, 80}, 0.25f},
                   {{40, 440, 240, 56}, 1.f},
                   {{360, 440, 240, 56}, 1.f}};
    for (const auto& [area, within] : kChecks) {
      EXPECT_LT(displacement(call.result(0).y, dark.y, area), within) << area;
    }
  }
}

// Water across the bottom of the picture whose ripples, drawn out along the waves, changed between
// the exposures: each frame of `truth` is the ground darkened by its gain, and water of its own
// seed; at a gain of 1 the water is bright and clipped on its crests. `frames` are them
// photographed, the first `shaken` of them moved by the camera.
struct ChangingWater {
  const cv::Rect water{0, 320, kSize.width, kSize.height - 320};

  ChangingWater(std::initializer_list<std::pair<double, int>> gains_and_seeds, size_t shaken) {
    const cv::Point2f kShake(6.4f, -4.4f);
    const cv::Mat ground = texture(kSize);
    cv::RNG rng(5);
    for (const auto& [gain, seed] : gains_and_seeds) {
      constexpr int kAlongTheWaves = 4;  // how much longer than wide a ripple is
      cv::Mat ripples = texture({water.width / kAlongTheWaves, water.height}, seed);
      cv::resize(ripples, ripples, water.size(), 0, 0, cv::INTER_CUBIC);
      cv::Mat luma = ground * gain;
      ripples.convertTo(luma(water), CV_8U, 0.7 * gain, (200 - 0.7 * 128) * gain);
      truth.push_back({luma, cv::Mat(kSize / 2, CV_8UC2, {128, 128})});
      frames.push_back(
          photographed(truth.back(), frames.size() < shaken ? kShake : cv::Point2f(), 1, rng));
    }
  }

  // The pixels of the water that `aligned`, frame `i` in register, leaves more than 20 levels off.
  int off(int i, const cv::Mat& aligned) const {
    cv::Mat apart;
    cv::absdiff(aligned(water), truth[i].y(water), apart);
    return cv::countNonZero(apart > 20);
  }

  std::vector<YuvPlanes> truth, frames;
};

// A flash burst's darker frames, moved by the camera, and changing water; the reference shows its
// own, bright and clipped on their crests. The search finds a match in the water all the same,
// pixels away along the waves, and the colour comparison of the two warps prefers it: the ripples
// came out doubled and stretched, with 1-11 % of the water more than 20 levels off. Only the
// camera's motion places the water there.
TEST_F(LocalAlign, MovesTheDarkerFramesOfAFlashBurstWithTheCameraAcrossChangingWater) {
  const ChangingWater burst({{0.5, 7}, {0.75, 8}, {1, 3}}, 2);
  const cv::Rect water = burst.water;
  const std::vector<YuvPlanes>& frames = burst.frames;
  for_each_darker_flash_frame(frames, [&](int i, const cv::Mat& aligned) {
    EXPECT_LT(burst.off(i, aligned), water.area() / 100) << i;
  });

  // What the search found is still what tells the capture that something moved: the middle frame
  // as searched keeps the chance matches in the water, and agrees with its alignment on the ground.
  Call call(frames, 2);
  cv::Mat searched;
  localAlign(call.args).process_flash(call.y, call.uv, call.y_clis, call.uv_clis, 2, &searched);
  cv::Mat aligned, apart;
  cv::resize(call.result(1).y, aligned, searched.size(), 0, 0, cv::INTER_AREA);
  cv::absdiff(searched, aligned, apart);
  const cv::Rect water_bin4(water.tl() / 4, water.size() / 4),
      ground_bin4(0, 0, water.width / 4, 72);
  EXPECT_GT(cv::countNonZero(apart(water_bin4) > 15), 200);
  EXPECT_LT(cv::mean(apart(ground_bin4))[0], 1);
}

// The same for the dark frame of a V2 burst, moved by the camera against a reference that is
// clipped on the crests of its water. Moved by a homography or not, only the camera's motion
// places the water there.
TEST_F(LocalAlign, MovesTheDarkFrameOfAV2BurstWithTheCameraAcrossChangingWater) {
  const ChangingWater burst({{0.5, 7}, {1, 3}, {1, 8}}, 1);
  for (const bool with_homography : {true, false}) {
    SCOPED_TRACE(testing::Message() << "homography " << with_homography);
    const ScopedTuning tuning(tuning_of("", with_homography));
    Call call(burst.frames, 1);
    v2(call);
    EXPECT_LT(burst.off(0, call.result(0).y), burst.water.area() / 100);
  }
}

// The same for a selfie burst's darker frames, aligned in a chain to the brightest: frame 1 to the
// reference, and frame 0 to frame 1 as aligned, which shows water it could not place either. No
// homography moves them first; their flows alone carry the camera's motion. Before they followed
// the camera, frame 1 left 8-12 % of its water more than 20 levels off, held still or shaken.
TEST_F(LocalAlign, MovesTheDarkerFramesOfASelfieBurstWithTheCameraAcrossChangingWater) {
  for (const size_t shaken : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "shaken " << shaken);
    const ChangingWater burst({{0.25, 7}, {0.5, 8}, {1, 3}}, shaken);
    Call call(burst.frames, 2);
    process(call);
    for (const int i : {0, 1}) {
      EXPECT_LT(burst.off(i, call.result(i).y), burst.water.area() / 100) << i;
    }
  }
}

TEST_F(LocalAlign, V2ReportsHighlightsThatTheDarkFrameLacks) {
  const cv::Rect lamp(280, 220, 80, 72);
  const YuvPlanes reference = textured(), dark = textured();
  reference.y(lamp) = 255;
  dark.y({16 * 4, 16 * 4, 80, 72}) = 255;
  Call call({dark, reference, reference}, 1);
  v2(call);
  EXPECT_EQ(call.ghost, 255 * (80 / 4 - 8) * (72 / 4 - 8));
  EXPECT_TRUE(same_pixels(call.result(0), dark)) << "a steady homography is all that is applied";
  for (const auto& [x, y] : call.flows) EXPECT_NEAR(cv::mean(x)[0] + cv::mean(y)[0], 0, 1e-4);
}

TEST_F(LocalAlign, SearchesNoFlowInBrightRedIfAskedNotTo) {
  const cv::Point2f shift(6, 0);
  const YuvPlanes reference = textured();
  reference.uv(chroma_region({192, 128, 256, 256})) = cv::Scalar(128, 255);
  const auto flow_across_red = [&](const std::string& switches) {
    const ScopedTuning tuning(tuning_of(switches, /*with_homography=*/false));
    Call call({textured(shift), reference, reference}, 1);
    v2(call);
    const cv::Mat1f x = call.flows.at(0).first;
    return 2 * (x(16, 20) - x(16, 5));
  };
  EXPECT_NEAR(flow_across_red(""), 0, 0.5);
  EXPECT_NEAR(flow_across_red("use_redness_mask: true"), -shift.x, 0.5);
}

TEST_F(LocalAlign, TrustsTheHomographiesOfAStaticScene) {
  const std::vector<YuvPlanes> frames = {textured({4, 0}), textured(), textured({0, -4})};
  for (const bool judged : {true, false}) {
    const ScopedTuning tuning(tuning_of(judged ? "" : "use_static_judgement: false"));
    Call call(frames, 1);
    process(call);
    EXPECT_EQ(call.flows.size(), judged ? 1u : 2u);
    for (const int i : {0, 2}) {
      EXPECT_LT(displacement(call.result(i).y, frames[1].y, {64, 64, 512, 384}), 0.25);
    }
  }
}

TEST_F(LocalAlign, SearchesTheStandInAndMovesTheDarkFrame) {
  const cv::Point2f shift(-12, 8);
  for (const bool with_homography : {true, false}) {
    const ScopedTuning tuning(tuning_of("", with_homography));
    const YuvPlanes dark = with_homography ? textured(shift) : textured();
    Call call({textured(shift), dark, textured(), textured()}, 1);
    staged_in_first(call);
    const auto& [x, y] = call.flows.at(0);
    EXPECT_LT(flow_error({x / 2, y / 2}, shift, /*margin=*/4), 1);
    EXPECT_TRUE(same_pixels(call.result(3), dark));
  }
}

TEST_F(LocalAlign, DropsTheFlowsOfAStaggeredChainAfterAFrameThatDiffersWidely) {
  const cv::Rect changed(0, 0, 640, 200), moving(0, 256, 320, 256);
  for (const bool differs : {false, true}) {
    const YuvPlanes reference = textured(), middle = textured(), last = textured();
    textured({8, 0})(moving).copy_to(last(moving));
    if (differs) {
      const cv::Mat blotches = texture(changed.size(), 2) > 128;
      blotches.copyTo(reference.y(changed));
      for (const YuvPlanes& frame : {middle, last}) cv::bitwise_not(blotches, frame.y(changed));
    }
    Call call({reference, reference, middle, last}, 1);
    staggered(call);
    EXPECT_EQ(cv::countNonZero(call.flows.at(0).first) == 0, differs);
  }
}

TEST_F(LocalAlign, JoinsTheCallersEarlierWork) {
  const cv::Size size(64, 64);
  const YuvPlanes frame = {texture(size), noise(size / 2, CV_8UC2)};
  for (const auto& [run, ref] : {std::pair{&process, 0}, {staggered, 0}, {staggered, 1}}) {
    TaskGroup earlier;
    earlier.run([] { throw std::runtime_error("reaches whoever joins"); });
    Call call(std::vector(5, frame), ref);
    call.earlier_work = &earlier;
    EXPECT_THROW(run(call), std::runtime_error);
    for (const SharedImage& image : call.y_clis) EXPECT_FALSE(image->mapped());
  }
}

TEST_F(LocalAlign, RefusesWhatDoesNotFitBeforeItWrites) {
  const cv::Size size(64, 64);
  const YuvPlanes frame = {texture(size), noise(size / 2, CV_8UC2)};
  const struct {
    void (*run)(Call&);
    int count, ref;
  } kCases[] = {
      {process, 3, 3},   {process, 3, 0},   {process, 2, 1},      {process, 5, 1},
      {staggered, 4, 0}, {staggered, 3, 1}, {v2, 3, 0},           {v2, 4, 3},
      {v2, 2, 1},        {flash, 2, 1},     {flash, 2, 2},        {bokeh, 3, -1},
      {low_light, 4, 0}, {low_light, 4, 4}, {darker_equal, 3, 0}, {darker_equal, 3, 2},
  };
  for (const auto& [run, count, ref] : kCases) {
    SCOPED_TRACE(testing::Message() << count << " frames, ref " << ref);
    Call call(std::vector(count, frame), ref);
    EXPECT_THROW(run(call), cv::Exception);
    for (const SharedImage& image : call.y_clis) {
      EXPECT_TRUE(matches(*image, poisoned(size, CV_8UC1).to_mat()));
    }
  }
}

}  // namespace
}  // namespace qohdr::test
