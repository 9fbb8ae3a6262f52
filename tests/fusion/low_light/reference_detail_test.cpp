#include "fusion/low_light/reference_detail.h"

#include <gtest/gtest.h>

namespace qohdr::low_light {
namespace {

// Level 1 of a surface of one brightness in tiles of 16 pixels, 8 x 8 of them: a fine check of 2
// pixels in both frames, at 8 levels in the reference and, in the darker frame, at 3 levels in the
// plain tiles (it shows less) and 16 in the odd ones (it shows more). The reference's band is the
// one of levels 160 to 191, whose middle is 176. An odd tile may also hold one pixel of the level
// `odd_reference` or `odd_dark`: one clipped or black pixel is enough to leave a tile out.
struct Surface {
  int odd_tiles;           // of 64, the first in row order
  int odd_reference = -1;  // a level for one pixel of each odd tile in the reference
  int odd_dark = -1;       // a level for one pixel of each odd tile in the darker frame
};

// The weight of the reference's band, with the reference's own weight a bell about 128.
float weight_of_band(const Surface& s) {
  constexpr int kTile = 16, kTiles = 8;
  cv::Mat1b dark(kTile * kTiles, kTile * kTiles), reference(dark.size());
  for (int row = 0; row < dark.rows; ++row) {
    for (int col = 0; col < dark.cols; ++col) {
      const int tile = row / kTile * kTiles + col / kTile;
      const bool odd = tile < s.odd_tiles;
      const int sign = (row / 2 + col / 2) % 2 ? 1 : -1;
      reference(row, col) = static_cast<uchar>(176 + 8 * sign);
      dark(row, col) = static_cast<uchar>(88 + (odd ? 16 : 3) * sign);
      const bool spot = odd && row % kTile == 8 && col % kTile == 8;
      if (spot && s.odd_reference >= 0) reference(row, col) = static_cast<uchar>(s.odd_reference);
      if (spot && s.odd_dark >= 0) dark(row, col) = static_cast<uchar>(s.odd_dark);
    }
  }
  return reference_detail_weight(bell_curve(128, kSpreadOfSigma36), dark, reference)[176];
}

// Where the reference shows more of a band's texture than the darker frame, it keeps its full
// weight there. A band speaks by the median of its tiles, so that a few tiles across an edge, where
// the darker frame shows more, do not outvote the rest; and a tile that the reference clips, or
// that the darker frame shows black, says nothing of the texture, however many such tiles there
// are.
TEST(ReferenceDetail, TheReferenceTakesOverWhereMostFitTilesShowItMoreTexture) {
  const struct {
    const char* surface;
    Surface tiles;
    bool takes_over;
  } cases[] = {
      {"every tile shows the reference more", {.odd_tiles = 0}, true},
      {"a quarter shows the darker frame more", {.odd_tiles = 16}, true},
      {"most show the darker frame more", {.odd_tiles = 40}, false},
      {"those are clipped in the reference", {.odd_tiles = 40, .odd_reference = 250}, true},
      {"those are black in the darker frame", {.odd_tiles = 40, .odd_dark = 0}, true},
  };
  const float own = bell_curve(128, kSpreadOfSigma36)[176];
  for (const auto& c : cases)
    EXPECT_NEAR(weight_of_band(c.tiles), c.takes_over ? 1 : own, 0.02) << c.surface;
}

}  // namespace
}  // namespace qohdr::low_light
