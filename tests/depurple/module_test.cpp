// From the patch grid to the module's three calls. The network runs on the CPU here.
#include <gtest/gtest.h>

#include "depurple/chroma.h"
#include "depurple/depurple.h"
#include "depurple/patch_grid.h"
#include "models/purple_fringe/graph.h"
#include "tests/models/test_weights.h"
#include "tests/support/refusal.h"
#include "tests/support/settings.h"

namespace qoa_deblur {
namespace {

using qohdr::QoImageBuffer;

// The least and the greatest of after - before, over all channels.
cv::Vec2d change(const cv::Mat& before, const cv::Mat& after) {
  cv::Mat difference;
  cv::subtract(after, before, difference, cv::noArray(), CV_16S);
  cv::Vec2d range;
  cv::minMaxLoc(difference.reshape(1), &range[0], &range[1]);
  return range;
}

TEST(PatchGrid, SpreadsWhatItHasToSpareOverTheOverlaps) {
  const PatchGrid four({1296, 970});
  // Two patches of 672 cover 1296 columns with 48 to spare, and two of 512 cover 970 rows with 54.
  // The last patch therefore starts at 624 and 458, and its share begins in the middle of each
  // overlap, at 648 and 485.
  EXPECT_EQ(four.batch_count(), 1);
  EXPECT_EQ(four.patch(3).source, cv::Rect(624, 458, 672, 512));
  EXPECT_EQ(four.patch(3).share, cv::Rect(648, 485, 648, 485));

  const PatchGrid six({1500, 800});
  EXPECT_EQ(six.batch_count(), 2);
  // Three patches leave 516 columns to spare, 258 for each overlap, so they start 414 apart. The
  // share of the middle one runs from 414 + 129 = 543 to 828 + 129 = 957.
  EXPECT_EQ(six.patch(4).source, cv::Rect(414, 288, 672, 512));
  EXPECT_EQ(six.patch(4).share, cv::Rect(543, 400, 414, 400));
}

TEST(PatchGrid, TheSharesTileEveryExtentAndLieWithinTheirPatches) {
  for (int extent = 1; extent <= 8000; ++extent) {
    const PatchGrid grid({extent, extent});
    for (const PatchAxis& axis : {grid.columns, grid.rows}) {
      int covered = 0;
      for (int i = 0; i < axis.count; ++i) {
        const cv::Range share = axis.share(i), source = axis.source(i);
        // A share must begin where the one before it ended, so that no sample is left out or
        // corrected twice. Its patch must reach around it without leaving the extent, even where
        // the extent is smaller than a patch.
        ASSERT_TRUE(source.start <= covered && covered == share.start && covered <= share.end &&
                    share.end <= source.end && source.end <= extent && source.size() <= axis.patch)
            << "patch " << i << " of " << extent;
        covered = share.end;
      }
      ASSERT_EQ(covered, extent);
    }
  }
}

TEST(Chroma, EveryPairComesBackAsItWasOrOneLower) {
  cv::Mat2b pairs(256, 256), back(256, 256);
  pairs.forEach([](cv::Vec2b& pair, const int* at) { pair = cv::Vec2b(at[0], at[1]); });
  cv::Mat2f patch(256, 300), float_uv(256, 256);
  toUVInputBuffer(pairs, patch, float_uv);
  EXPECT_EQ(patch(128, 128), cv::Vec2f(0.5, 0.5));
  EXPECT_LT(cv::norm(patch(0, 255) - cv::Vec2f(0.0594, -0.2939)), 1e-4);

  cv::Mat1b luma(512, 512), luma_back(512, 512);
  cv::randu(luma, 0, 256);
  // The network's input is passed as its output, as if the network changed nothing. The equality
  // below also demands that some pair really falls by one.
  parseUVOutput(patch, back, luma, luma_back, float_uv);
  EXPECT_EQ(change(pairs, back), cv::Vec2d(-1, 0));
  EXPECT_EQ(change(luma, luma_back), cv::Vec2d(0, 0));

  prepareSrcUV(pairs, float_uv);
  EXPECT_LT(cv::norm(float_uv(0, 255) - cv::Vec2f(-0.5, 0.5)), 1e-6);
  convertToOriUV(float_uv, back);
  EXPECT_LE(cv::norm(pairs, back, cv::NORM_INF), 1);
}

TEST(Chroma, WildOutputsSaturateAndSmallImagesAreRefused) {
  const cv::Mat2f grey(1, 3, {0.5, 0.5});
  const cv::Mat2f wild = (cv::Mat2f(1, 3) << cv::Vec2f(9, 0), cv::Vec2f(-9, 0), cv::Vec2f(NAN, 0));
  cv::Mat2b uv(1, 3);
  cv::Mat1b luma(2, 6, 100);
  // The luma is both source and destination. A first channel of 9 drives luma up and chroma down
  // to their limits, -9 does the reverse, and NaN ends as 0 in all of them. Each chroma sample
  // answers for two luma columns.
  parseUVOutput(wild, uv, luma, luma, grey);
  EXPECT_EQ(std::vector(uv.data, uv.data + 6), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0}));
  EXPECT_EQ(std::vector(luma[1], luma[1] + 6), (std::vector<uint8_t>{255, 255, 0, 0, 0, 0}));

  qohdr::test::expect_refusals({
      {"covers(src_y", [&] { parseUVOutput(wild, uv, luma, luma.row(0), grey); }},
      {"covers(patch", [&] { toUVInputBuffer(uv, grey.colRange(0, 2), grey); }},
  });
}

// Noise in memory with padded rows.
struct TestFrame {
  // A row is at least eight bytes longer than the picture and even: 64 becomes 72, 1345 becomes
  // 1354. The noise stays within 40 to 215, so that corrections of +16 or -19 never clip.
  explicit TestFrame(cv::Size size)
      : size(size), memory(size.height * 3 / 2, (size.width + 9) / 2 * 2, CV_8UC1) {
    cv::randu(memory, 40, 216);
  }
  // A copied cv::Mat would share its pixels, hence the clone. The record is left empty, since its
  // pointers would lead into the other frame; buffer() fills it.
  TestFrame(const TestFrame& other) : size(other.size), memory(other.memory.clone()) {}

  // An odd last column or row has no chroma sample and is left out.
  cv::Mat luma() const { return memory({{}, size / 2 * 2}); }
  cv::Mat chroma(int byte) const {
    cv::Mat channel;
    cv::extractChannel(memory.reshape(2)({{0, size.height}, size / 2}), channel, byte);
    return channel;
  }
  QoImageBuffer* buffer() {
    record = {QoImageBuffer::kNv12,
              size.width,
              size.height,
              {memory.cols, memory.cols},
              {memory.data, memory.data + memory.cols * size.height}};
    return &record;
  }
  bool operator==(const TestFrame& other) const { return cv::norm(memory, other.memory) == 0; }

  cv::Size size;
  cv::Mat memory;
  QoImageBuffer record = {};
};

class Module : public testing::Test {
 protected:
  // Runs before the members are destroyed, so the release comes while the weights and the device
  // root still exist.
  ~Module() override { deblur_release(); }

  int start(models::Weights weights) {
    weights_ = std::move(weights);
    return deblur_init(nullptr, {models::Model(weights_), vexa::RT_CPU, /*cpu_threads=*/1});
  }

 private:
  const qohdr::test::ScopedDeviceRoot device_;
  models::Weights weights_ = models::NeutralPurpleFringeWeights();
};

// In place, a sample that was written twice would have its luma raised twice.
TEST_F(Module, CorrectsEverySampleOnceAndNothingElse) {
  ASSERT_EQ(start(models::test::ConstantCorrectionWeights(0.0625, -0.03125)), 0);
  for (const cv::Size size : {cv::Size(4000, 3000), {1345, 1025}, {2, 2}}) {
    SCOPED_TRACE(size);
    const TestFrame before(size);
    TestFrame after = before;
    ASSERT_TRUE(deblurProcess(after.buffer(), after.buffer()));
    EXPECT_EQ(change(before.luma(), after.luma()), cv::Vec2d(16, 16));
    EXPECT_EQ(change(before.chroma(0), after.chroma(0)), cv::Vec2d(-19, -19));
    EXPECT_EQ(change(before.chroma(1), after.chroma(1)), cv::Vec2d(-13, -13));
    // Each chroma sample accounts for four luma bytes and two of its own, all of which move.
    // Anything more would be padding or an odd edge.
    EXPECT_EQ(cv::countNonZero(before.memory != after.memory), (size / 2).area() * 6);
  }
}

TEST_F(Module, GivesTheSameInPlaceAsOutOfPlaceWhateverCameBefore) {
  ASSERT_EQ(start(models::test::RandomWeights(models::PurpleFringeGraph())), 0);
  TestFrame source({3000, 600}), full({2592, 1940});
  const TestFrame original = source;
  TestFrame in_place = source, destination = source;
  destination.luma() = 0;
  ASSERT_TRUE(deblurProcess(source.buffer(), destination.buffer()));
  // A frame of another size comes between, so that anything left over from it would show in the
  // third result.
  ASSERT_TRUE(deblurProcess(full.buffer(), full.buffer()));
  ASSERT_TRUE(deblurProcess(in_place.buffer(), in_place.buffer()));
  EXPECT_TRUE(source == original);
  EXPECT_FALSE(in_place == original);
  EXPECT_TRUE(in_place == destination);
}

TEST_F(Module, OnlyCopiesWithoutAWorkingEngine) {
  const auto expect_copies = [] {
    TestFrame source({64, 48}), destination({64, 48});
    EXPECT_FALSE(deblurProcess(source.buffer(), destination.buffer()));
    EXPECT_EQ(change(source.memory.colRange(0, 64), destination.memory.colRange(0, 64)),
              cv::Vec2d(0, 0));
  };
  expect_copies();
  EXPECT_NE(deblur_init(nullptr, {{models::PurpleFringeGraph(), {}, ""}, vexa::RT_CPU}), 0);
  expect_copies();

  // This one starts, and fails in its run.
  ASSERT_EQ(deblur_init(nullptr, {models::photo_net_b184_version1_20190506(), vexa::RT_CPU}), 0);
  expect_copies();
}

TEST_F(Module, RefusesFramesThatDoNotAgree) {
  ASSERT_EQ(start(models::test::ConstantCorrectionWeights(0.1, 0.1)), 0);
  TestFrame source({64, 48}), destination({64, 48});
  const TestFrame before = destination;
  using Buffer = QoImageBuffer&;
  // Each breaks one thing. The last two change both records alike, so that the frames still agree
  // and only the bounds are broken: a width of 74 in a pitch of 72, and a negative height.
  void (*const faults[])(Buffer, Buffer) = {
      [](Buffer src, Buffer) { src.Plane[1] = nullptr; },
      [](Buffer, Buffer dst) { dst.Plane[0] = nullptr; },
      [](Buffer, Buffer dst) { std::swap(dst.width, dst.height); },
      [](Buffer, Buffer dst) { dst.Pitch[1] -= 2; },
      [](Buffer src, Buffer dst) { src.width = dst.width = src.Pitch[0] + 2; },
      [](Buffer src, Buffer dst) { src.height = dst.height = -2; },
  };
  for (const auto& fault : faults) {
    QoImageBuffer src = *source.buffer(), dst = *destination.buffer();
    fault(src, dst);
    EXPECT_FALSE(deblurProcess(&src, &dst)) << &fault - faults;
  }
  EXPECT_FALSE(deblurProcess(nullptr, destination.buffer()));
  // Unlike a missing engine, a refusal does not even copy.
  EXPECT_TRUE(destination == before);
}

}  // namespace
}  // namespace qoa_deblur
