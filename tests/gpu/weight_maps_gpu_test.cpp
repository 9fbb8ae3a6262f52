/*
 * Checks the per-frame weight maps that steer the fusion. Most cases use uniform frames and simple
 * look-up tables, so that a frame's weight is its table's value at its level, changed by masks,
 * chroma or portrait, and then divided by the sum over the frames. The last test uses noise to
 * show that separate routes to the same weights agree.
 */
#include "gpu/ops/weight_maps.h"

#include "gpu/ops/weight_sums.h"
#include "tests/gpu/fusion_inputs.h"

namespace qohdr::test {
namespace {

class WeightMapsTest : public GpuTest {
 protected:
  // Takes the expected weights as bare ratios and scales them to sum to 1: parts of 1, 2 and 4
  // stand for 1/7, 2/7 and 4/7. The count is asserted first because the loop indexes parts by map.
  static void expect_weights(const SharedImages& maps, const std::vector<double>& parts,
                             cv::Size dims = kOddSize) {
    ASSERT_EQ(maps.size(), parts.size());
    const double total = cv::sum(parts)[0];
    for (size_t k = 0; k < maps.size(); ++k) {
      EXPECT_TRUE(matches(*maps[k], constant(dims, parts[k] / total), 2e-3)) << "frame " << k;
    }
  }

  static SharedImages frames(std::vector<int> levels) {
    SharedImages images;
    for (const int level : levels) images.push_back(flat(kOddSize, level));
    return images;
  }
};

TEST_F(WeightMapsTest, TablesAndMasksOfAnySizeGiveNormalisedWeights) {
  const ClImage ramp = table([](int i) { return i / 100.0; });
  const SharedImages srcs = frames({50, 100, 200});
  expect_weights(oclGetWeight_3s_mask(srcs, {}, {ramp, ramp, ramp}, {}), {1, 2, 4});
  // A null mask leaves its frame's weight alone and a mask of 0 removes it. At 51, a fifth of 255,
  // the third frame's 2.0 falls to 0.4, which is 0.8 of the first frame's 0.5.
  expect_weights(oclGetWeight_3s_mask(srcs, {nullptr, flat({5, 3}, 0), flat({90, 60}, 51)},
                                      {ramp, ramp, ramp}, {}),
                 {1, 0, 0.8});
  // The tables give 0.5, 1 and 2, and the mask at 255 doubles the third. The step of 4 yields maps
  // of 11 by 7 instead of full size.
  expect_weights(oclGetWeight_3s_mask_step(srcs, {}, *flat({4, 4}, 255), {ramp, ramp, ramp}, {}, 4),
                 {0.5, 1, 4}, {11, 7});
  // With all four masks at 0 the whole weight goes to the fourth frame, though its table value is
  // only 0.25.
  expect_weights(oclGetWeight_4s_mask(srcs, flat(kOddSize, 25), SharedImages(4, flat({2, 2}, 0)),
                                      {ramp, ramp, ramp, ramp}),
                 {0, 0, 0, 1});

  // The low-light form weighs level 3 of each frame's pyramid.
  std::vector<SharedImages> pyramids;
  // Only level 3 carries the frame: the levels between are null, and weighing the black level 0
  // would lose the ratios.
  for (const SharedImage& src : srcs) pyramids.push_back({flat(kOddSize, 0), nullptr, {}, src});
  expect_weights(oclGetWeight_3s_ll(pyramids, {ramp, ramp, ramp}, {}), {1, 2, 4});
}

TEST_F(WeightMapsTest, FramesCountAlikeWhereNothingSpeaksForAny) {
  const ClImage zero = table(0);
  const SharedImage distrust = flat(kOddSize, 0);
  expect_weights(oclGetWeight_2s_mask(frames({60, 250}), {}, {zero, zero}), {1, 1});
  // The list of masks may be shorter than that of frames. Even with all tables at 0, the one
  // masked frame yields to the other; once both are masked, they share equally again instead of
  // dividing by zero.
  expect_weights(oclGetWeight_2s_mask(frames({60, 250}), {distrust}, {zero, zero}), {0, 1});
  expect_weights(oclGetWeight_2s_mask(frames({60, 250}), {distrust, distrust}, {zero, zero}),
                 {1, 1});
}

TEST_F(WeightMapsTest, AColourfulFrameGainsWeight) {
  // Tables of 1 take the frames' levels out of the result, so that only the distance of chroma
  // from neutral 128 tells.
  const ClImage one = table(1);
  const SharedImage grey = flat({21, 13}, {128, 128}, CV_8UC2);
  const SharedImage red = flat({21, 13}, {100, 200}, CV_8UC2);
  expect_weights(oclGetWeight_3s_mask(frames({1, 2, 3}), {}, {one, one, one}, {grey, red, grey}),
                 {1, 1.5, 1});
}

TEST_F(WeightMapsTest, SortedFramesTakeTheTableOfTheirRank) {
  const ClImage first = table(1), second = table(2), third = table(3), fourth = table(4);
  // Each table's constant is its rank, so the weights name the table used. Ranks run from dark to
  // bright, and the two frames at 90 take the second and third in the order given.
  expect_weights(oclGetWeight_4s_mask_sort(frames({90, 200, 10, 90}), {}, {},
                                           {first, second, third, fourth}, 1),
                 {2, 4, 1, 3});
}

TEST_F(WeightMapsTest, TheSecondPhaseTakesTheReferenceOnlyWhereItsTableAllows) {
  const ClImage unclipped = table([](int i) { return i < 220; });
  const ClImage rating = table(0.25);
  const ClImage none;
  const auto weigh = [&](int ev0, const ClImage& portrait, bool indoor, float decay) {
    const SecondPhaseWeights weights =
        oclGetWeight_2s_Q4V(flat_half(kOddSize, 100), *flat(kOddSize, ev0), unclipped, rating,
                            portrait, none, indoor, decay, 40, 1);
    // The fused part is 1 in all the cases below, so the first part reads directly as the
    // reference's own weight.
    return SharedImages{weights.ev0, weights.fused};
  };
  expect_weights(weigh(200, none, false, 1), {1, 1});
  expect_weights(weigh(250, none, false, 1), {0, 1});
  // The rating of 0.25 counts only indoors; the same table left the outdoor case above at 1.
  expect_weights(weigh(200, none, true, 1), {0.25, 1});
  // Portrait values of 10 and 90 lie on either side of the 40 passed above, and only the lower one
  // brings in the decay of 0.5.
  expect_weights(weigh(200, *flat({3, 3}, 10), false, 0.5f), {0.5, 1});
  expect_weights(weigh(200, *flat({3, 3}, 90), false, 0.5f), {1, 1});
}

// Inside the portrait the reference counts four times, except where it is too dark to show the
// face and the fusion has lifted it: a backlit face keeps the light that the fusion gave it.
TEST_F(WeightMapsTest, TheSelfieSecondPhaseHoldsToTheReferenceOnlyWhereItShowsTheFace) {
  const ClImage unclipped = table([](int i) { return i < 220; });
  const ClImage rating = table(0.25);
  const auto weigh = [&](int fused, int ev0) {
    const SecondPhaseWeights weights =
        oclGetWeight_2s_selfie(*flat(kOddSize, fused), *flat(kOddSize, ev0), unclipped, rating,
                               *flat({3, 3}, 255), true, 1);
    return SharedImages{weights.ev0, weights.fused};
  };
  expect_weights(weigh(100, 100), {4, 1});
  expect_weights(weigh(100, 80), {4, 1});  // a well-exposed face keeps the reference's look
  expect_weights(weigh(20, 60), {4, 1});   // and so does one that the fusion darkened
  // Here the reference is dark, at 20, and the fusion has raised it to 60, so it drops to the
  // rating's 0.25.
  expect_weights(weigh(60, 20), {0.25, 1});
}

TEST_F(WeightMapsTest, TwoPassesAndRenormalisingAgreeWithOnePass) {
  const ClImage dark = bell(150), other = bell(110);
  SharedImages srcs;
  for (int seed = 1; seed <= 4; ++seed) {
    srcs.push_back(make_cli_copy(noise(kOddSize, CV_8UC1, seed, 40, 220)));
  }
  // The fourth frame is passed on its own as well as in the list. The first frame uses one table
  // and the other three share the second, which is why two tables suffice for oclCalcWeight.
  const SharedImages expected =
      oclGetWeight_4s_mask(srcs, srcs[3], {}, {dark, other, other, other});
  const SharedImages two_passes = oclCalcWeight(srcs, {dark, other});
  std::vector<SharedImages> raw;
  for (size_t k = 0; k < 4; ++k) {
    // Slot 0 stays null because only index 1 is normalised. All four raw maps must be filled
    // before that call, since each is divided by the sum over the frames.
    raw.push_back({nullptr, make_cli(kOddSize, kHalf)});
    oclGetRawWeight_mask(*srcs[k], {}, *raw[k][1], k == 0 ? dark : other);
  }
  Normalize_weight(raw, 1);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(matches(*two_passes[k], expected[k]->to_mat(), 3e-3));
    EXPECT_TRUE(matches(*raw[k][1], expected[k]->to_mat(), 3e-3));
  }
}

}  // namespace
}  // namespace qohdr::test
