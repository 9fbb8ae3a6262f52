/*
 * Checks two decisions about a capture: the branch that its metadata, frame count, product and
 * driver lead to, and the frame that fills a place in its exposure pattern. The second uses up the
 * entries it is given, so the pattern has to be matched first and the order of the calls matters.
 */
#include "interface/branch_choice.h"

#include <gmock/gmock.h>

#include "interface/ev_map.h"

namespace qohdr {
namespace {

TEST(BranchChoice, FollowsTypeProductCameraAndCount) {
  const struct {
    uint8_t type, camera;
    int frames;
    const char* product;
    Branch plain, eye_aware;
  } cases[] = {
      {0, 10, 3, "", hdrImplement, hdrImplement},
      {7, 12, 4, "abc", hdrImplement, hdrImplement},
      {0, 1, 3, "", hdrImplement_selfie, hdrImplement},
      {0, 1, 3, "tqr", hdrImplement_v2, hdrImplement_v2},
      {0, 10, 4, "TARQI", hdrImplement_ll_v2, hdrImplement_ll_v2},
      {1, 10, 3, "tqr", hdrImplement_ll, hdrImplement_ll},
      {1, 10, 4, "", hdrImplement_ll_v2, hdrImplement_ll},
      {1, 1, 4, "", hdrImplement_selfie, hdrImplement_ll},
      {1, 1, 4, "tqr", hdrImplement_ll_v2, hdrImplement_ll_v2},
      {2, 1, 4, "tqr", hdrImplement_flash, hdrImplement_flash},
      {3, 10, 2, "tqr", hdrImplement_bokeh, hdrImplement_bokeh},
      {4, 0, 3, "", hdrImplement_bokeh, hdrImplement_bokeh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    HDRMetaData meta = {};
    // Camera goes before type here, the reverse of the table's columns.
    meta.config = {1, c.camera, c.type, 0};
    EXPECT_EQ(choose_branch(meta, c.frames, c.product, Driver::kPlain), c.plain);
    EXPECT_EQ(choose_branch(meta, c.frames, c.product, Driver::kEyeAware), c.eye_aware);
  }
}

TEST(EvMap, HandsOutTheFramesOfAKnownPatternInOrder) {
  std::vector<EvIndexEntry> entries = {
      {"under_exposure", 2}, {"under_exposure", 1}, {"normal_exposure", 0}};
  const EvPattern pattern = match_ev_pattern(&entries);
  ASSERT_EQ(pattern.size(), 3u);
  // A place stands for its name, not for one entry: place 1 gets 2, the first under_exposure
  // listed, place 0 then gets 1, and asking again gives -1.
  EXPECT_EQ(take_ev_index(1, pattern, entries), 2);
  EXPECT_THAT(match_ev_pattern(&entries), testing::IsEmpty());
  EXPECT_EQ(take_ev_index(0, pattern, entries), 1);
  EXPECT_EQ(take_ev_index(0, pattern, entries), -1);
  EXPECT_EQ(take_ev_index(2, pattern, entries), 0);
}

}  // namespace
}  // namespace qohdr
