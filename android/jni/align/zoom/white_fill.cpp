#include "align/zoom/white_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <optional>
#include <span>
#include <vector>

#include "align/yuv_planes.h"
#include "align/zoom/alike_cells.h"
#include "align/zoom/image_steps.h"
#include "image/boxes.h"
#include "image/frame_scale.h"
#include "image/resized.h"
#include "support/thread_pool.h"

namespace qohdr::zoom {
namespace {

// Levels of luma between two lenders beyond which they show another tone: an island among the
// lenders near it, or a coloured thing's cell and the white that lends all.
constexpr float kOtherTone = 20;
// Levels of either chroma channel between two lenders beyond which they show another hue.
constexpr float kOtherHue = 8;
// How a line through a cell of the hole met the lenders: on one side or on both.
constexpr uint8_t kOneSide = 128, kBothSides = 255;

// How far a hole is a sky's, whose fill from around takes its luma, by the share of the cells
// around it that hold white which lend: none at the few of clipped grain, wholly at the most of a
// sky. Between the two the share is a ratio, so it is read on a scale of octaves, and the fill
// moves from none to all over half an octave either side of the share that parts them: a share that
// is one take's or size's just below it and another's just above gives nearly the same picture.
float sky_likeness(double share) {
  constexpr double kSkyShare = 0.25;  // the share that parts clipped grain from a sky
  constexpr double kMargin = 0.5;     // octaves of the share either side of it
  if (share <= 0) return 0;
  return static_cast<float>(
      std::clamp((std::log2(share / kSkyShare) + kMargin) / (2 * kMargin), 0.0, 1.0));
}

// How far the cells that lend around a hole are as smooth as a sky's (`luma`, CV_32FC1 of the
// grid, lending where `lends` is set): a sky's cells stand off the median of the lenders about
// them by little more than the frame's grain, while a pale wall whose stones the reference clipped
// shows their texture in every darker frame. Drawn from around, a stone wall's hole came out in
// flat blotches, half again as far off the wall as the reference's own fill. The texture is the
// median of those differences, of the cells within another tone of the lenders about them: a few
// small things of another tone strewn over a sky leave it a sky's. It is read on a scale of
// octaves, as the share of lenders is, over one octave about kWallTexture.
float smooth_as_a_sky(const cv::Mat& luma, const cv::Mat& lends) {
  constexpr double kWallTexture = 1.5;  // levels of a cell off the median of its lending neighbours
  constexpr double kMargin = 0.5;       // octaves of it either side
  std::vector<float> apart;
  std::vector<float> around;
  for (int y = 0; y < luma.rows; ++y) {
    for (int x = 0; x < luma.cols; ++x) {
      if (!lends.at<uint8_t>(y, x)) continue;
      around.clear();
      for (int v = std::max(0, y - 1); v <= std::min(luma.rows - 1, y + 1); ++v) {
        for (int u = std::max(0, x - 1); u <= std::min(luma.cols - 1, x + 1); ++u) {
          if (lends.at<uint8_t>(v, u)) around.push_back(luma.at<float>(v, u));
        }
      }
      const auto middle = around.begin() + around.size() / 2;
      std::nth_element(around.begin(), middle, around.end());
      const float off = std::abs(luma.at<float>(y, x) - *middle);
      if (off <= kOtherTone) apart.push_back(off);
    }
  }
  if (apart.empty()) return 1;
  const auto middle = apart.begin() + apart.size() / 2;
  std::nth_element(apart.begin(), middle, apart.end());
  const double texture = *middle;
  if (texture <= 0) return 1;
  return static_cast<float>(
      std::clamp(0.5 - std::log2(texture / kWallTexture) / (2 * kMargin), 0.0, 1.0));
}

// The direction that the structure of the lenders around a hole runs in, and how plainly it runs
// in one: the anisotropy, 0 to 1, of the structure tensor that the gradients of `luma` (CV_32FC1)
// make over the lenders within `reach` cells of `hole`, each counted with all its neighbours
// lending (`valid`). Strong edges weigh most, as their gradients are squared; grain or texture
// that runs every way has none, and so has a flat sky's faint grain. The lenders strewn inside the
// hole, whose neighbours are the hole's, count as grain that runs every way, as steep as their
// luma stands from the lenders around (`grain`, CV_32FC1, 0 elsewhere): left out, a corner of one
// at the hole's edge stood for the structure of a whole hole strewn with its surface's dark grain,
// and the lines along it drew that grain and the sky across the hole in streaks.
struct Structure {
  cv::Point2f along;  // a unit vector
  float plainness;    // 0 to 1
};
Structure structure_around(const cv::Mat1f& gx, const cv::Mat1f& gy, const cv::Mat& valid,
                           const cv::Mat1f& grain, const cv::Mat& hole, int reach) {
  constexpr float kFlat = 1;  // squared levels of a cell's gradient: the grain of a flat sky
  cv::Mat around;
  cv::dilate(hole, around,
             cv::getStructuringElement(cv::MORPH_RECT, {2 * reach + 1, 2 * reach + 1}));
  const cv::Mat near = around & valid & ~hole;
  const cv::Mat strewn = around & (grain > 0);
  const double count = cv::countNonZero(near) + cv::countNonZero(strewn);
  if (count == 0) return {{0, 0}, 0};
  const auto sum_of = [&](const cv::Mat1f& a, const cv::Mat1f& b) {
    return static_cast<float>(cv::sum(cv::Mat(a.mul(b)).setTo(0, ~near))[0]);
  };
  // A cell of an island meets the hole across one side and one end, where the gradient is half
  // the step, as a Sobel's; over the island the signs of their products cancel.
  const float steep =
      static_cast<float>(cv::sum(cv::Mat(grain.mul(grain) / 4).setTo(0, ~strewn))[0]);
  const float xx = sum_of(gx, gx) + steep, xy = sum_of(gx, gy), yy = sum_of(gy, gy) + steep;
  const float spread = std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy);
  const float plainness = spread / (xx + yy + static_cast<float>(count) * kFlat);
  // Along the structure: across the gradients' main direction.
  const float across = 0.5f * std::atan2(2 * xy, xx - yy);
  return {{-std::sin(across), std::cos(across)}, std::clamp(plainness, 0.0f, 1.0f)};
}

// The cells of a grid that lend, with the gradients of their luma (CV_32FC1 or CV_8UC1), which
// tell where an edge crosses a line drawn through them.
struct LendingCells {
  LendingCells(const cv::Mat& luma, const cv::Mat& lending)
      : lends(lending), grid({}, luma.size()) {
    cv::Sobel(luma, gx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(luma, gy, CV_32F, 0, 1, 3, 1.0 / 8);
    cv::erode(lends, valid, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}), {-1, -1}, 1,
              cv::BORDER_REPLICATE);
  }
  // Whether an edge crosses a line along `step` at `on`, among cells all of whose neighbours lend.
  bool crossed(cv::Point on, cv::Point2f step) const {
    constexpr float kCrossed = 3;  // levels per cell of the gradient along the line: an edge
    return grid.contains(on) && valid.at<uint8_t>(on) &&
           std::abs(gx(on) * step.x + gy(on) * step.y) > kCrossed;
  }
  // Whether a structure along `step` runs on at `on`: the cell lends and no edge crosses it.
  bool runs_on(cv::Point on, cv::Point2f step) const {
    return grid.contains(on) && lends.at<uint8_t>(on) && !crossed(on, step);
  }

  cv::Mat lends, valid;  // CV_8UC1, 255 on 0
  cv::Mat1f gx, gy;
  cv::Rect grid;
};

// Each cell of the hole whose line met the lenders on one side alone (`lined`, of the grid, by how
// its line met them), between cells within two of it across the structure (`structures`, by part
// of the hole, `parts`) whose lines met both, takes the mean of theirs in `planes`: its other side
// is a speck that lends nothing, or, where a band curves past the hole, a stretch of it that the
// straight line misses, and the line's lender lies far off along the band in another of its tones.
// Taken on their own, such lines, side by side with those that met both sides, drew thin stripes
// of the far lender's tone across the hole, some ten levels below the band. Lines that all met one
// side, as up a tower's edge or a fence's pickets, run on as they were drawn.
void taken_from_the_lines_beside(const cv::Mat1i& parts, const cv::Mat& lined,
                                 std::span<const std::optional<Structure>> structures,
                                 std::span<cv::Mat> planes) {
  constexpr int kAcross = 2;  // cells either side
  const cv::Rect grid({}, lined.size());
  std::vector<cv::Mat> drawn;
  for (const cv::Mat& plane : planes) drawn.push_back(plane.clone());
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      if (lined.at<uint8_t>(y, x) != kOneSide) continue;
      const int part = parts(y, x);
      const cv::Point2f along = structures[part]->along;
      const cv::Point2f across(-along.y, along.x);
      std::vector<cv::Point> cells;
      bool sides[2] = {false, false};
      for (int k = -kAcross; k <= kAcross; ++k) {
        if (k == 0) continue;
        const cv::Point at(cvRound(x + k * across.x), cvRound(y + k * across.y));
        if (grid.contains(at) && parts(at) == part && lined.at<uint8_t>(at) == kBothSides) {
          cells.push_back(at);
          sides[k > 0 ? 1 : 0] = true;
        }
      }
      // Beside the both-sided lines on one side alone, the cell may lie on an edge along them.
      if (!sides[0] || !sides[1]) continue;
      for (size_t k = 0; k < planes.size(); ++k) {
        float sum = 0;
        for (const cv::Point at : cells) sum += drawn[k].at<float>(at);
        planes[k].at<float>(y, x) = sum / static_cast<float>(cells.size());
      }
    }
  }
}

// A structure that runs into the hole, such as a tower's edge against the sky, runs on through
// it, and the fill from around blurs it into a soft wedge. So each cell of the hole, as far as
// `drawn` marks it, also takes the values of `planes` (CV_32FC1, of the grid) where a line through
// it along the structure around its part of the hole first meets a lender on either side, the
// nearer the more, or on the one side where it meets one; a line that first leaves the hole
// through a cell that does not lend, or across an edge, meets none there. It takes them as far as
// the lenders around show one direction, within `reach` cells of the hole. Met on one side only,
// a structure that ends in view beyond the lender, as a fence's pickets below a wall, runs on about
// as far as it runs there; farther on the line takes only the tone of the lenders about the one
// met, within `reach`, and not their strokes: drawn on across the whole hole, the pickets laid a
// comb of streaks over the wall. One that runs on out of view runs on wholly. How far it runs is
// followed past the grid's edge on `beyond`, the cells of the whole area filled, on which the
// grid's first cell lies at `origin`: the grid reaches only a few cells past the hole, and a fence
// that ran on past it counted as running out of view, its pickets drawn across the whole hole. The
// lenders strewn inside the hole tell how much grain runs every way beside the structure (`grain`,
// as `structure_around` takes it). A line met on one side among lines beside it met on both takes
// theirs (`taken_from_the_lines_beside`).
void drawn_along_the_structure(const cv::Mat& luma, const cv::Mat& lends, const cv::Mat1f& grain,
                               const cv::Mat& hole, const cv::Mat1f& drawn, int reach,
                               const LendingCells& beyond, cv::Point origin,
                               std::span<cv::Mat> planes) {
  // The plainness from which the structure runs on wholly: an edge beside as much grain and
  // texture of other directions, as a tower's against clouds.
  constexpr float kPlain = 0.5f;
  const LendingCells cells(luma, lends);
  const cv::Mat& valid = cells.valid;
  cv::Mat1i parts;
  const int count = cv::connectedComponents(hole, parts, 8, CV_32S);
  // Only the parts of the hole that are drawn need their structure.
  std::vector<std::optional<Structure>> structures(count);
  const auto structure_of = [&](int part) -> const Structure& {
    if (!structures[part]) {
      structures[part] = structure_around(cells.gx, cells.gy, valid, grain, parts == part, reach);
    }
    return *structures[part];
  };
  // What a lender lends is the mean of the lenders about it, so that one cell's grain is not drawn
  // on in a streak; its tone is their mean within `reach`.
  cv::Mat lending;
  lends.convertTo(lending, CV_32F, 1.0 / 255);
  const auto means_of_the_lenders = [&](int side) {
    cv::Mat lenders;
    cv::blur(lending, lenders, {side, side});
    lenders = cv::max(lenders, 1.0f / static_cast<float>(side * side));
    std::vector<cv::Mat> means(planes.size());
    for (size_t k = 0; k < planes.size(); ++k) {
      cv::blur(planes[k].mul(lending), means[k], {side, side});
      means[k] /= lenders;
    }
    return means;
  };
  const std::vector<cv::Mat> lent = means_of_the_lenders(3),
                             toned = means_of_the_lenders(2 * reach + 1);
  const cv::Rect& grid = cells.grid;
  const int farthest = grid.width + grid.height;
  // Within the grid its own cells tell, whose luma is drawn; beyond it those of the whole area.
  const auto runs_on = [&](cv::Point on, cv::Point2f step) {
    return grid.contains(on) ? cells.runs_on(on, step) : beyond.runs_on(on + origin, step);
  };
  // Past its run a structure lends only its tone, and lines side by side meet a picket, a gap
  // beneath it or nothing in turn: taken line by line, that tone laid a comb of its own. So the
  // cells whose line meets on one side a structure that ends in view, or meets none, take the tone
  // of all such cells about them, within `reach`, and the share of it that those take; near the
  // lender their own line's strokes stand out of that tone as they stand out of their own.
  const std::vector<cv::Mat> before = [&] {
    std::vector<cv::Mat> copies;
    for (const cv::Mat& plane : planes) copies.push_back(plane.clone());
    return copies;
  }();
  cv::Mat1f toned_lines(grid.size(), 0.0f), toned_share(grid.size(), 0.0f);
  std::vector<cv::Mat> toned_sums;
  for (size_t k = 0; k < planes.size(); ++k) toned_sums.emplace_back(grid.size(), CV_32FC1, 0.0f);
  cv::Mat lined(grid.size(), CV_8UC1, cv::Scalar(0));
  std::vector<float> met[2], tone[2];
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      if (parts(y, x) == 0 || drawn(y, x) <= 0) continue;
      const Structure& structure = structure_of(parts(y, x));
      const float share = drawn(y, x) * std::min(1.0f, structure.plainness / kPlain);
      if (share <= 0) continue;
      float distance[2] = {0, 0};
      // Cells that the structure runs on for beyond the lender met, from the lender on, while they
      // lend and no edge crosses the line; none where it runs on out of the grid.
      std::optional<int> runs[2];
      for (int side = 0; side < 2; ++side) {
        met[side].clear();
        tone[side].clear();
        const cv::Point2f step = (side == 0 ? 1.0f : -1.0f) * structure.along;
        const auto on_the_line = [&](int k) {
          return cv::Point(cvRound(x + k * step.x), cvRound(y + k * step.y));
        };
        for (int k = 1; k <= farthest; ++k) {
          const cv::Point at = on_the_line(k);
          if (!grid.contains(at)) break;
          if (hole.at<uint8_t>(at)) continue;
          // Where the line crosses an edge a step into the lenders, the lender is another thing's,
          // as a yellow fin's beside a pale card, and lends nothing along it.
          if (lends.at<uint8_t>(at) && !cells.crossed(on_the_line(k + 1), step)) {
            distance[side] = static_cast<float>(k);
            for (const cv::Mat& plane : lent) met[side].push_back(plane.at<float>(at));
            for (const cv::Mat& plane : toned) tone[side].push_back(plane.at<float>(at));
            int run = 1;
            while (runs_on(on_the_line(k + run), step)) ++run;
            if (beyond.grid.contains(on_the_line(k + run) + origin)) runs[side] = run;
          }
          break;
        }
      }
      if (met[0].empty() && met[1].empty()) {
        toned_lines(y, x) = 1;
        continue;
      }
      lined.at<uint8_t>(y, x) = met[0].empty() || met[1].empty() ? kOneSide : kBothSides;
      // Met on one side, the structure runs on wholly for half as far as it runs beyond the
      // lender, and from one and a half times as far on only its tone does.
      const int one_side = met[0].empty() ? 1 : 0;
      if (met[1 - one_side].empty() && runs[one_side]) {
        const float fade =
            std::clamp(1.5f - distance[one_side] / static_cast<float>(*runs[one_side]), 0.0f, 1.0f);
        toned_lines(y, x) = 1;
        toned_share(y, x) = share;
        for (size_t k = 0; k < planes.size(); ++k) {
          toned_sums[k].at<float>(y, x) = share * tone[one_side][k];
          planes[k].at<float>(y, x) += share * fade * (met[one_side][k] - tone[one_side][k]);
        }
        continue;
      }
      for (size_t k = 0; k < planes.size(); ++k) {
        const float value = met[0].empty()   ? met[1][k]
                            : met[1].empty() ? met[0][k]
                                             : (met[0][k] * distance[1] + met[1][k] * distance[0]) /
                                                   (distance[0] + distance[1]);
        float& own = planes[k].at<float>(y, x);
        own += share * (value - own);
      }
    }
  }
  const cv::Size window(2 * reach + 1, 2 * reach + 1);
  cv::Mat1f lines, shares;
  cv::blur(toned_lines, lines, window);
  cv::blur(toned_share, shares, window);
  lines = cv::max(lines, 1e-6f);
  shares /= lines;
  for (size_t k = 0; k < planes.size(); ++k) {
    cv::Mat sums;
    cv::blur(toned_sums[k], sums, window);
    // Each such cell moves from its own towards the tone about it by the share about it.
    const cv::Mat moved = sums / lines - shares.mul(before[k]);
    cv::add(planes[k], moved, planes[k], toned_lines > 0);
  }
  taken_from_the_lines_beside(parts, lined, structures, planes);
}

// How plain the surface is that the lenders within `reach` cells of each lender show, by their
// looks (`means`, CV_32FC3), 0 to 255 (CV_8UC1): 255 where they all look alike, as a canopy's or a
// sky's, towards 0 where they mix several, as a fence's pickets and gaps; drawn on into the cells
// drawn over (`over`) from the nearest lenders, over as many cells.
cv::Mat plainness_of_the_lenders(const cv::Mat& means, const cv::Mat& over, int reach) {
  cv::Mat lending;
  cv::Mat(~over).convertTo(lending, CV_32F, 1.0 / 255);
  const cv::Size window(2 * reach + 1, 2 * reach + 1);
  cv::Mat lenders;
  cv::blur(lending, lenders, window);
  lenders = cv::max(lenders, 1e-6f);
  // The spread of each of the luma and the two chroma about their mean over the lenders around.
  std::vector<cv::Mat> spreads;
  cv::split(means, spreads);
  for (cv::Mat& level : spreads) {
    cv::Mat mean, square;
    cv::blur(level.mul(lending), mean, window);
    cv::blur(level.mul(level).mul(lending), square, window);
    mean /= lenders;
    square /= lenders;
    cv::sqrt(cv::max(square - mean.mul(mean), 0.0f), level);
  }
  cv::Mat spread;
  cv::merge(spreads, spread);
  cv::Mat plain(means.size(), CV_8UC1);
  for (int y = 0; y < plain.rows; ++y) {
    for (int x = 0; x < plain.cols; ++x) {
      plain.at<uint8_t>(y, x) =
          cv::saturate_cast<uint8_t>(255 * alike_by(spread.at<cv::Vec3f>(y, x)));
    }
  }
  cv::inpaint(plain, over, plain, reach, cv::INPAINT_TELEA);
  return plain;
}

// Each cell of `hole` among those drawn over (`over`) in `planes` (CV_32FC1, of the grid: the
// luma and the two of the chroma, drawn on from the nearest lenders), taken as far as `share`
// (CV_32FC1) gives towards the lenders within `near` cells that look, as the frame shows them
// (`luma`, `chroma`: CV_8UC1, CV_8UC2), like the surface that the hole lies in: the median look of
// the lenders that border its part, as far as the nearest lenders are unlike it and mix several
// surfaces. Those nearest a cell may be a mix of other surfaces: a wall's hole drawn on from a
// shadow beside it and from a fence's dark gaps between its pickets came out some forty levels
// darker than the wall, which showed itself along the rest of the hole's edge.
void taken_from_the_surface_around(std::span<cv::Mat> planes, const cv::Mat& over,
                                   const cv::Mat& hole, const cv::Mat& share, const cv::Mat& luma,
                                   const cv::Mat& chroma, int near) {
  constexpr float kGrey = 128;
  constexpr int kPlainReach = 3;  // cells about a lender over which its surface is plain or not
  cv::Mat1i parts;
  const int count = cv::connectedComponents(hole, parts, 8, CV_32S);
  if (count < 2) return;
  cv::Mat border;
  cv::dilate(hole, border, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  border &= ~over;
  // The looks of the lenders that border each part of the hole, a lender beside two parts counted
  // for the first one found about it.
  std::vector<std::array<std::vector<float>, 3>> bordering(count);
  Looks looks{cv::Mat(luma.size(), CV_32FC3), cv::Mat(luma.size(), CV_32FC1, cv::Scalar(0))};
  const cv::Rect grid({}, luma.size());
  for (int y = 0; y < luma.rows; ++y) {
    for (int x = 0; x < luma.cols; ++x) {
      const cv::Vec2b uv = chroma.at<cv::Vec2b>(y, x);
      const cv::Vec3f look(luma.at<uint8_t>(y, x) - kGrey, uv[0] - kGrey, uv[1] - kGrey);
      looks.means.at<cv::Vec3f>(y, x) = look;
      if (!border.at<uint8_t>(y, x)) continue;
      int part = 0;
      for (int dy = -1; dy <= 1 && part == 0; ++dy) {
        for (int dx = -1; dx <= 1 && part == 0; ++dx) {
          const cv::Point at(x + dx, y + dy);
          if (grid.contains(at)) part = parts(at);
        }
      }
      for (int c = 0; c < 3; ++c) bordering[part][c].push_back(look[c]);
    }
  }
  std::vector<cv::Vec3f> surface(count);
  std::vector<uint8_t> bordered(count, 0);
  for (int k = 1; k < count; ++k) {
    if (bordering[k][0].empty()) continue;
    for (int c = 0; c < 3; ++c) {
      std::vector<float>& levels = bordering[k][c];
      const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
      std::nth_element(levels.begin(), middle, levels.end());
      surface[k][c] = *middle;
    }
    bordered[k] = 1;
  }
  // Where the nearest lenders show one plain surface, as a canopy's beside the sky that borders
  // most of the hole, the hole runs on with it: the sky's cream laid over the canopy's part of the
  // hole a pale wedge.
  const cv::Mat plain = plainness_of_the_lenders(looks.means, over, kPlainReach);
  for (int y = 0; y < luma.rows; ++y) {
    for (int x = 0; x < luma.cols; ++x) {
      const int k = parts(y, x);
      if (k == 0 || !bordered[k]) continue;
      // A cell of the part looks as the surface around it, and counts as plain, and so is taken,
      // as far as its share gives and the lenders nearest it mix several surfaces.
      looks.means.at<cv::Vec3f>(y, x) = surface[k];
      looks.plain.at<float>(y, x) = share.at<float>(y, x) * (1 - plain.at<uint8_t>(y, x) / 255.0f);
    }
  }
  cv::Mat values, nearest;
  cv::merge(std::vector<cv::Mat>(planes.begin(), planes.end()), values);
  values.convertTo(nearest, CV_32FC3, 1, -kGrey);
  taken_from_the_alike(values, over, looks, nearest, near);
  std::vector<cv::Mat> taken;
  cv::split(values, taken);
  for (size_t k = 0; k < planes.size(); ++k) planes[k] = taken[k];
}

// How near `hole` each pixel lies for what it lends to be drawn into the hole, 0 to 255 (CV_8UC1):
// wholly within `reach` pixels of it, and not at all from half as far again on, as another thing's
// across the hollow of a crescent.
cv::Mat nearness_to(const cv::Mat& hole, int reach) {
  cv::Mat far, near;
  cv::distanceTransform(~hole, far, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  far.convertTo(near, CV_8U, -2 * 255.0 / reach, 3 * 255.0);
  return near;
}

// How near the nearest lender lies to each part of `hole` (CV_8UC1, of the grid), 0 to 255 on
// each of its cells, as `nearness_to` ramps it over `reach` cells, and 255 on the other cells
// (CV_32FC1): a lender's nearness is drawn inwards across the whole hole, and a few cells of
// another surface beside a far speck of it lent wholly to a sleeve's hole that no lender lies near,
// some fifty levels below the sleeve.
cv::Mat nearness_of_each_part(const cv::Mat& hole, const cv::Mat& over, int reach) {
  cv::Mat1f nearness(hole.size(), 255.0f);
  cv::Mat1i parts;
  const int count = cv::connectedComponents(hole, parts, 8, CV_32S);
  if (count < 2) return nearness;
  cv::Mat1f to_a_lender;
  cv::distanceTransform(over, to_a_lender, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  // The distance from a cell's centre overstates that from its nearest pixel by up to a cell.
  std::vector<float> nearest(count, std::numeric_limits<float>::max());
  for (int y = 0; y < parts.rows; ++y) {
    for (int x = 0; x < parts.cols; ++x) {
      float& least = nearest[parts(y, x)];
      least = std::min(least, std::max(0.0f, to_a_lender(y, x) - 1));
    }
  }
  for (int y = 0; y < parts.rows; ++y) {
    for (int x = 0; x < parts.cols; ++x) {
      const int k = parts(y, x);
      if (k > 0) {
        nearness(y, x) =
            std::clamp(255 * (3 - 2 * nearest[k] / static_cast<float>(reach)), 0.0f, 255.0f);
      }
    }
  }
  return nearness;
}

// The lenders of a grid, those not drawn over, in their 8-connected parts: part 0 is what is drawn
// over, and an island is a part of fewer than `least` cells.
struct LendingParts {
  LendingParts(const cv::Mat& over, int least) {
    cv::Mat centres;
    count = cv::connectedComponentsWithStats(~over, parts, stats, centres, 8, CV_32S);
    island.assign(count, 0);
    for (int k = 1; k < count; ++k) island[k] = area(k) < least;
  }
  int area(int k) const { return stats(k, cv::CC_STAT_AREA); }
  bool has_islands() const { return std::ranges::find(island, 1) != island.end(); }

  cv::Mat1i parts, stats;
  int count = 0;
  std::vector<uint8_t> island;  // by part
};

// The cells of the parts that `chosen` marks, by part, as 255 on 0.
cv::Mat cells_of(const cv::Mat1i& parts, const std::vector<uint8_t>& chosen) {
  cv::Mat cells(parts.size(), CV_8UC1);
  for (int y = 0; y < parts.rows; ++y) {
    for (int x = 0; x < parts.cols; ++x) cells.at<uint8_t>(y, x) = chosen[parts(y, x)] ? 255 : 0;
  }
  return cells;
}

// The cell of `cells` (CV_8UC1, not all 0) nearest each cell of their grid.
class NearestCell {
 public:
  explicit NearestCell(const cv::Mat& cells) {
    // The label of a cell's nearest counts the cells in the order of rows, from 1.
    cv::Mat distance;
    cv::distanceTransform(cells == 0, distance, label_, cv::DIST_L2, cv::DIST_MASK_5,
                          cv::DIST_LABEL_PIXEL);
    at_.resize(1);
    for (int y = 0; y < cells.rows; ++y) {
      for (int x = 0; x < cells.cols; ++x) {
        if (cells.at<uint8_t>(y, x)) at_.emplace_back(x, y);
      }
    }
  }
  cv::Point to(int y, int x) const { return at_[label_(y, x)]; }

 private:
  cv::Mat1i label_;
  std::vector<cv::Point> at_;
};

// Per island, summed over its cells: the luma and the two chroma of its own and of the larger
// lenders nearest them, and the cells drawn over about them, all and those that hold the hole.
struct IslandSums {
  std::array<double, 3> own{}, nearest{};
  double cells = 0, about = 0, about_the_hole = 0;

  // Whether only the hole lies about the island.
  bool inside() const { return cells > 0 && about_the_hole == about; }
  // The mean difference of luma (0) or a chroma (1, 2) from the larger lenders nearest.
  double apart(int c) const { return std::abs(own[c] - nearest[c]) / cells; }
};

std::vector<IslandSums> sums_of_islands(const LendingParts& lenders, const NearestCell& larger,
                                        const cv::Mat& over, const cv::Mat& hole,
                                        const cv::Mat& luma, const cv::Mat& chroma) {
  std::vector<IslandSums> sums(lenders.count);
  const cv::Rect grid({}, over.size());
  for (int y = 0; y < over.rows; ++y) {
    for (int x = 0; x < over.cols; ++x) {
      const int k = lenders.parts(y, x);
      if (!lenders.island[k]) continue;
      const cv::Point at = larger.to(y, x);
      IslandSums& sum = sums[k];
      sum.own[0] += luma.at<uint8_t>(y, x);
      sum.nearest[0] += luma.at<uint8_t>(at);
      for (int c = 0; c < 2; ++c) {
        sum.own[1 + c] += chroma.at<cv::Vec2b>(y, x)[c];
        sum.nearest[1 + c] += chroma.at<cv::Vec2b>(at)[c];
      }
      sum.cells += 1;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const cv::Point about(x + dx, y + dy);
          if (!grid.contains(about) || !over.at<uint8_t>(about)) continue;
          sum.about += 1;
          sum.about_the_hole += hole.at<uint8_t>(about) ? 1 : 0;
        }
      }
    }
  }
  return sums;
}

// Of the islands `inside` the hole, those that lie alone there, as a thing's, not among others
// strewn across it, as the clipped grain of the hole's own surface: no other island cell inside
// the hole lies within twice the reach of any of their cells.
std::vector<uint8_t> alone_in_the_hole(const LendingParts& lenders,
                                       const std::vector<uint8_t>& inside, int reach) {
  cv::Mat1f strewn(lenders.parts.size(), 0.0f);
  strewn.setTo(1.0f, cells_of(lenders.parts, inside));
  cv::boxFilter(strewn, strewn, CV_32F, {4 * reach + 1, 4 * reach + 1}, {-1, -1}, false,
                cv::BORDER_CONSTANT);
  std::vector<uint8_t> alone = inside;
  for (int y = 0; y < strewn.rows; ++y) {
    for (int x = 0; x < strewn.cols; ++x) {
      const int k = lenders.parts(y, x);
      if (inside[k] && strewn(y, x) > lenders.area(k) + 0.5f) alone[k] = 0;
    }
  }
  return alone;
}

// The cells drawn over (`over`), and with them the lenders that lie in islands of fewer than
// `reach` squared cells alone inside the hole, with nothing but the hole drawn over about them, in
// another tone or hue than the larger lenders nearest them: a few cells of another thing whose
// reference clears the white's level, as a pilot's helmet inside a hole in the sky, are another
// surface than the white around, and drawn inwards they laid a round blob of their tone across
// the hole. An island in the tone of the lenders near it lends; so do islands strewn across the
// hole, the clipped grain of its own surface, and one at the hole's edge, which may be all that
// lends along that stretch of it; and all lend where no larger one does. `luma`, `chroma` and
// `hole` are the grid's (CV_8UC1, CV_8UC2, CV_8UC1). With them, the grain: on the cells of the
// islands inside the hole that lend, how many levels their luma stands from the larger lenders
// nearest them (CV_32FC1, 0 elsewhere).
struct LendersAroundTheHole {
  cv::Mat over;
  cv::Mat1f grain;
};
LendersAroundTheHole without_islands_of_another_tone(const cv::Mat& over, const cv::Mat& hole,
                                                     const cv::Mat& luma, const cv::Mat& chroma,
                                                     int reach) {
  const LendingParts lenders(over, reach * reach);
  cv::Mat1f grain(over.size(), 0.0f);
  if (!lenders.has_islands()) return {over, grain};
  std::vector<uint8_t> larger(lenders.count, 0);
  for (int k = 1; k < lenders.count; ++k) larger[k] = !lenders.island[k];
  const cv::Mat larger_cells = cells_of(lenders.parts, larger);
  if (cv::countNonZero(larger_cells) == 0) return {over, grain};
  const std::vector<IslandSums> sums =
      sums_of_islands(lenders, NearestCell(larger_cells), over, hole, luma, chroma);
  std::vector<uint8_t> inside(lenders.count, 0);
  for (int k = 1; k < lenders.count; ++k) inside[k] = sums[k].inside();
  const std::vector<uint8_t> alone = alone_in_the_hole(lenders, inside, reach);
  std::vector<uint8_t> other(lenders.count, 0);
  for (int k = 1; k < lenders.count; ++k) {
    const IslandSums& sum = sums[k];
    other[k] = alone[k] &&
               (sum.apart(0) > kOtherTone || sum.apart(1) > kOtherHue || sum.apart(2) > kOtherHue);
  }
  for (int y = 0; y < grain.rows; ++y) {
    for (int x = 0; x < grain.cols; ++x) {
      const int k = lenders.parts(y, x);
      if (inside[k] && !other[k]) grain(y, x) = static_cast<float>(sums[k].apart(0));
    }
  }
  return {over | cells_of(lenders.parts, other), grain};
}

// The hue that the lenders in the cells along the hole's rim (`rim`, CV_8UC1 of the grid) lend,
// in `chroma` (CV_8UC2 of the grid), in place: where a cell stands in another hue than the lenders
// just beyond the rim behind it, the nearest beyond it within `reach` cells and those about that
// one, it lends theirs. The frame's thing, blurred, runs a few pixels past the place that it hid,
// and a yellow thing's blur along a pale lid's hole, lent by the cells nearest it, drew the whole
// lid cream. The cells keep lending their luma, where a structure's edge that runs into the hole
// meets them.
void hue_behind_the_things_blur(const cv::Mat& over, const cv::Mat& rim, cv::Mat& chroma,
                                int reach) {
  const cv::Mat lends_beyond = ~over & ~rim;
  if (cv::countNonZero(lends_beyond) == 0) return;
  cv::Mat beyond;
  lends_beyond.convertTo(beyond, CV_32F, 1.0 / 255);
  cv::Mat count, levels, weights, means;
  cv::blur(beyond, count, {3, 3});
  chroma.convertTo(levels, CV_32F);
  cv::merge(std::vector<cv::Mat>(2, beyond), weights);
  cv::blur(levels.mul(weights), means, {3, 3});
  const NearestCell nearest(lends_beyond);
  for (int y = 0; y < chroma.rows; ++y) {
    for (int x = 0; x < chroma.cols; ++x) {
      if (over.at<uint8_t>(y, x) || !rim.at<uint8_t>(y, x)) continue;
      const cv::Point behind = nearest.to(y, x);
      if (std::max(std::abs(behind.x - x), std::abs(behind.y - y)) > reach) continue;
      const cv::Vec2f hue = means.at<cv::Vec2f>(behind) / count.at<float>(behind);
      cv::Vec2b& own = chroma.at<cv::Vec2b>(y, x);
      if (std::abs(own[0] - hue[0]) > kOtherHue || std::abs(own[1] - hue[1]) > kOtherHue) {
        own = cv::Vec2b(cv::saturate_cast<uint8_t>(hue[0]), cv::saturate_cast<uint8_t>(hue[1]));
      }
    }
  }
}

// The box that holds a hole, `hole`, and what it is drawn from, `margin` pixels about it, within an
// image of `size`, with even corners for the chroma. Both corners are rounded down, not out, so
// that the box stays within the image.
cv::Rect box_about(cv::Rect hole, int margin, cv::Size size) {
  const cv::Rect box = grown_within(hole, margin, size);
  return cv::Rect(cv::Point(even_below(box.x), even_below(box.y)),
                  cv::Point(even_below(box.br().x), even_below(box.br().y)));
}

// The cells that the luma and the chroma are drawn over (CV_8UC1 of the grid), given those that
// both are, `over`. A cell that shows another thing's highlight (`no_hue`, a cell's share of it;
// empty where none is told) lends the chroma nothing, but still lends its luma: it takes the chroma
// drawn from the cells that lend theirs. Where the reference holds such a cell below the clip
// (`levels`, its mean on each cell), it shows a surface darker than the hole's white, and near
// white the frame spreads each of the reference's levels over many of its own: a cream wall's
// hole beside a fence's shaded pickets and an eave's shadow, some ten levels short of the clip,
// took their luma some forty levels below the wall. Such a cell, where the frame (`luma`, of the
// grid) shows it in another tone than the clipped white that lends it all, lends no luma either,
// unless no other cell lends it; in the white's tone it lends, and a lighthouse's hole drawn from
// fewer cells moved the bright anchor of the whole picture.
struct DrawnOver {
  cv::Mat luma, chroma;
};
DrawnOver drawn_over_as_the_cells_lend_hue(const cv::Mat& over, const cv::Mat& no_hue,
                                           const cv::Mat& levels, const cv::Mat& luma) {
  if (no_hue.empty()) return {over, over};
  // New masks: written into `over`'s own, every such cell would lend no luma either.
  const cv::Mat chroma_over = over | (no_hue > 0);
  const cv::Mat white = ~chroma_over & (levels >= kClippedLevel);
  if (cv::countNonZero(white) == 0) return {over, chroma_over};
  const double white_luma = cv::mean(luma, white)[0];
  const cv::Mat luma_over =
      over | ((no_hue > 0) & (levels < kClippedLevel) & (luma < white_luma - kOtherTone));
  const bool some_cell_lends_luma =
      cv::countNonZero(luma_over) < static_cast<int>(luma_over.total());
  return {some_cell_lends_luma ? luma_over : over, chroma_over};
}

// The planes that the fill from around draws on the grid: the luma, the two of the chroma, and the
// lenders' nearness.
enum Plane { kLumaPlane, kFirstChroma, kSecondChroma, kNearness, kPlanes };

// `planes` (of the grid, by Plane) from `first` on, drawn inwards over `over`, the chroma's over
// `over.chroma`, within `reach` cells, as CV_32FC1. The inpainting marches inwards by the mask
// alone and draws each plane on its own, so the planes are drawn side by side. It carries the slope
// of what lends on with each step inwards, and from a few cells of one tint in a corner of the box
// it drew a sleeve's hole some eight levels off their hue, to the other side of grey: where any
// cell lends hue (`lends_hue`), the hole's chroma keeps within what its lenders show.
void drawn_inwards(std::span<cv::Mat> planes, int first, const DrawnOver& over, int reach,
                   bool lends_hue) {
  const auto is_chroma = [](int plane) { return plane == kFirstChroma || plane == kSecondChroma; };
  run_side_by_side(static_cast<int>(planes.size()) - first, [&](int k) {
    const int plane = first + k;
    cv::Mat drawn;
    cv::inpaint(planes[plane], is_chroma(plane) ? over.chroma : over.luma, drawn, reach,
                cv::INPAINT_TELEA);
    drawn.convertTo(planes[plane], CV_32F);
  });
  if (!lends_hue) return;
  for (int plane = kFirstChroma; plane <= kSecondChroma; ++plane) {
    double least = 0, most = 0;
    cv::minMaxLoc(planes[plane], &least, &most, nullptr, nullptr, ~over.chroma);
    planes[plane] = cv::min(cv::max(planes[plane], least), most);
  }
}

// The grid's cells widened to the area over which a structure met beyond the hole is followed:
// as many whole cells of `cell` pixels about `box`, whose grid is `grid`, as an image of `size`
// holds, and how many of them lie before the box's first (`before`).
struct CellsAbout {
  cv::Rect area;
  cv::Point before;
};
CellsAbout whole_cells_about(cv::Rect box, cv::Size grid, int cell, cv::Size size) {
  const cv::Point before(box.x / cell, box.y / cell);
  const cv::Point past(std::max(0, (size.width - box.x) / cell - grid.width),
                       std::max(0, (size.height - box.y) / cell - grid.height));
  cv::Rect area(box.tl() - before * cell,
                box.tl() + (cv::Point(grid.width, grid.height) + past) * cell);
  area &= cv::Rect({}, size);
  return {area, before};
}

// How white the `reference` (CV_8UC1) stands at each pixel, as the fill from around tells it: its
// own level, or the mean of the few pixels about it where that is higher. Near the clip the
// reference's grain spans some levels either side of it, and a pixel told by its own level alone
// left the fill off one pixel in a few over a clipped ground: the reference's fill, the clip's tone
// in the frame, stood in white dots over the ground drawn from around. A thing's pixel beside the
// white keeps its own level, darker than the mean of the white and the thing about it. CV_32FC1.
cv::Mat white_as_the_ground_around(const cv::Mat& reference, const FrameScale& scale) {
  constexpr int kGrain = 5;  // pixels across the mean, at 2048 x 1536
  cv::Mat level, mean;
  reference.convertTo(level, CV_32F);
  cv::blur(level, mean, {scale.odd(kGrain), scale.odd(kGrain)}, {-1, -1}, cv::BORDER_REPLICATE);
  return cv::max(level, mean);
}

// Where the reference's fill of a pixel stands plainly above its mean over the pixels about it,
// `across` pixels wide, that `below` marks (CV_8UC1), where the reference lies just below the clip
// in the place hidden: the darkening has one tone for all that the reference clips, which may
// stand well off the tones that it gives a few levels below. Over a nearly clipped leaf it stood
// some sixty levels above them, the frame's own leaf. A CV_8UC1 mask of `luma`'s size.
cv::Mat above_the_fill_below_the_clip(const cv::Mat& luma, const cv::Mat& below, int across) {
  constexpr float kPlainlyAbove = 2 * kChangedMean;  // levels of the frame
  constexpr float kFewest = 0.05f;                   // of the pixels about it, that lie below
  cv::Mat level, weight, sum, count;
  luma.convertTo(level, CV_32F);
  below.convertTo(weight, CV_32F, 1.0 / 255);
  cv::blur(level.mul(weight), sum, {across, across});
  cv::blur(weight, count, {across, across});
  const cv::Mat mean_below = sum / cv::max(count, 1e-3f);
  return (count > kFewest) & (level - mean_below > kPlainlyAbove);
}

// How far past the tones that the reference keeps in the hidden place each pixel of the hole in
// its white lies, as a share (CV_32FC1, of `toned`'s size) that grows from none at those tones to
// all of it kRunsOn pixels on, over the parts of `white_hole` (CV_8UC1) that hold a square twice
// that across; all of it elsewhere, and where the place keeps no tones. A surface whose tones the
// reference shows up to its clip runs on past them: its last pixels below the clip, which the
// mean over the reference's grain takes for white, and its brightest strip, which the reference
// clips with the white beyond. Drawn from the white around from there on, a wing's bright edge
// took the pale sky along the reference's ragged clip, and a window's narrow white frame the wall
// around it. A few pixels on, what lies past the tones is the white's. A surface's clipped grain,
// as a sea's crests, is no part of a white beyond, and takes the white around as before.
cv::Mat past_the_tones(const cv::Mat& toned, const cv::Mat& white_hole, const FrameScale& scale) {
  constexpr int kRunsOn = 3;  // pixels at 2048 x 1536
  cv::Mat share(toned.size(), CV_32FC1, cv::Scalar(1));
  if (cv::countNonZero(toned) == 0) return share;
  const int runs_on = scale.length(kRunsOn);
  cv::Mat away, solid;
  cv::distanceTransform(~toned, away, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  cv::morphologyEx(white_hole, solid, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, {2 * runs_on + 1, 2 * runs_on + 1}));
  cv::Mat(cv::min(away / runs_on, 1.0f)).copyTo(share, solid);
  return share;
}

// How far each pixel of the box takes the fill from around, over `white_hole` alone (CV_8UC1):
// none where `whiteness` (CV_32FC1, white_as_the_ground_around() the reference) clips and wholly
// from kWhiteAt on, and no more than it lies `past` the tones that the reference keeps in the
// place (past_the_tones()), times its lenders' nearness, `near` (CV_32FC1, 0 to 255, of the box's
// size). Where the reference's fill stands plainly above that just below the clip about it
// (`above`, from above_the_fill_below_the_clip()), it takes the fill from around wholly from the
// clip on: a share that grew over the first levels past the clip kept half or all of the clip's
// tone there, a bright rim along the clip through the fill, speckled by the reference's grain. A
// bright thing that the reference clips, a letter's white among darker strokes, keeps its own tone
// there, not the ground's around. CV_32FC1.
cv::Mat share_from_around(const cv::Mat& whiteness, const cv::Mat& white_hole, const cv::Mat& near,
                          const cv::Mat& past, const cv::Mat& above) {
  // Levels of the reference from which the fill from around the hole is taken alone; from the
  // reference's clipping on, it takes a growing share.
  constexpr int kWhiteAt = 252;
  cv::Mat white = (whiteness - kClippedLevel) / (kWhiteAt - kClippedLevel);
  white = cv::min(cv::max(white, 0.0f), 1.0f).mul(past);
  white.setTo(1, above);
  white.setTo(0, ~white_hole);
  return white.mul(near / 255.0f);
}

// `plane` (CV_8UC1 or CV_8UC2) mixed in place with `from_around` (CV_32F of as many channels,
// stretched to its size), each pixel taking `weight` (CV_32FC1, of its size) of it, in one pass
// over bands of rows.
void mixed_towards(cv::Mat plane, const cv::Mat& from_around, const cv::Mat& weight) {
  cv::Mat stretched;
  cv::resize(from_around, stretched, plane.size(), 0, 0, cv::INTER_LINEAR);
  const int channels = plane.channels();
  in_bands(plane.size(), [&](cv::Range rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      uint8_t* own = plane.ptr<uint8_t>(y);
      const float* around = stretched.ptr<float>(y);
      const float* w = weight.ptr<float>(y);
      for (int x = 0; x < plane.cols; ++x) {
        for (int c = 0; c < channels; ++c) {
          const int k = x * channels + c;
          const float level = own[k];
          own[k] = cv::saturate_cast<uint8_t>(level + w[x] * (around[k] - level));
        }
      }
    }
  });
}

}  // namespace

void fill_from_the_white_around(const cv::Mat& reference, const cv::Mat& hidden,
                                const cv::Mat& unknown, cv::Mat luma, cv::Mat chroma,
                                const FrameScale& scale, const cv::Mat& lends_no_hue) {
  constexpr int kLendsFrom = 240;  // levels of the reference, from which its pixels lend to it
  // Luma pixels along a side of a cell of the grid at 2048 x 1536, and as many of a larger frame as
  // span as much of it, so that the fill keeps as clear of the things beside the hole and draws
  // from as far.
  constexpr int kCellSide = 4;
  const int cell = scale.length(kCellSide);
  constexpr int kReach = 3;  // cells around each filled cell that it is drawn from
  // Pixels across the ellipse, at 2048 x 1536, over which the frame's thing, blurred, may run past
  // the place that it hid.
  constexpr int kThingsBlur = 13;
  const cv::Mat whiteness = white_as_the_ground_around(reference, scale);
  const cv::Mat white_hole = hidden & (whiteness >= kClippedLevel);
  const cv::Rect hole = cv::boundingRect(white_hole);
  if (hole.empty()) return;
  const cv::Rect box = box_about(hole, 2 * kReach * cell, luma.size());
  if (box.empty()) return;
  const cv::Rect chroma_box = chroma_region(box);
  const auto grid_over = [&](cv::Rect region) {
    return cv::Size((region.width + cell - 1) / cell, (region.height + cell - 1) / cell);
  };
  const cv::Size grid = grid_over(box);
  // An image over the box, each of its cells' mean.
  const auto on_the_grid = [&](const cv::Mat& image) {
    return resized(image, grid, cv::INTER_AREA);
  };

  // A cell is drawn over where any of its pixels is unknown, or lies in the hole, or before a
  // reference too far from white, such as a thing's or a horizon's below the sky.
  const auto drawn_over = [&](cv::Rect region) {
    cv::Mat over = white_hole(region) | unknown(region) | (reference(region) < kLendsFrom);
    cv::resize(over, over, grid_over(region), 0, 0, cv::INTER_AREA);
    return cv::Mat(over > 0);
  };
  cv::Mat over = drawn_over(box);
  if (cv::countNonZero(over) == over.cols * over.rows) return;
  // Around a hole in a clipped sky most cells that hold white are near white throughout, and
  // lend. Around a surface whose bright grain clips, as a sunlit sea's crests do, few are, and
  // those are patches darker than the crests beside them: there the reference's fill keeps its
  // luma, toned as the frame shows the clipped levels around the place, and the cells lend their
  // hue alone. The share counts, of the cells clear of the hole and of what comes later that hold
  // white or lend, those that lend.
  const cv::Mat hole_or_unknown = on_the_grid(white_hole(box) | unknown(box));
  const cv::Mat holds_white = on_the_grid(reference(box) >= kClippedLevel);
  const int white_around = cv::countNonZero((hole_or_unknown == 0) & ((holds_white > 0) | ~over));
  const cv::Mat small_luma = on_the_grid(luma(box)), small_chroma = on_the_grid(chroma(chroma_box));
  cv::Mat fine_luma;
  luma(box).convertTo(fine_luma, CV_32F);
  const float like_a_sky =
      sky_likeness(cv::countNonZero(~over) / static_cast<double>(white_around)) *
      smooth_as_a_sky(on_the_grid(fine_luma), ~over);
  // How much of each cell the hole holds, and the cells that hold any of it.
  const cv::Mat hole_cells = on_the_grid(white_hole(box));
  const cv::Mat in_hole = hole_cells > 0;
  // The share counts every lender; only what is drawn inwards leaves out another thing's few cells.
  const LendersAroundTheHole lenders =
      without_islands_of_another_tone(over, in_hole, small_luma, small_chroma, kReach);
  over = lenders.over;
  // The rim along the place hidden lends its hue only as the lenders behind it show the ground.
  cv::Mat rim = widened_by_ellipse(hidden(box), scale.odd(kThingsBlur)) & ~hidden(box);
  cv::resize(rim, rim, grid, 0, 0, cv::INTER_AREA);
  cv::Mat lent_chroma = small_chroma.clone();
  hue_behind_the_things_blur(over, rim > 0, lent_chroma, kReach);
  // Each pixel of the hole is drawn from the lenders nearest it, and takes as much of them as they
  // lie near the hole: their nearness is drawn inwards beside what they lend, so that a pixel
  // whose lenders lie far beyond the hole, across the hollow of a crescent, keeps the reference's
  // fill, and one between near and far lenders takes a share that moves by degrees as they come
  // and go. They lend wholly as far beyond it as twice the margin of the box, which holds all of
  // them on the box's outer sides. The planes are the luma, the two of the chroma and the nearness;
  // the luma is drawn only around a sky, which alone takes it.
  std::vector<cv::Mat> planes(kPlanes);
  planes[kNearness] = on_the_grid(nearness_to(white_hole(box), 4 * kReach * cell));
  if (like_a_sky > 0) planes[kLumaPlane] = small_luma.clone();
  cv::split(lent_chroma, &planes[kFirstChroma]);
  const int first = like_a_sky > 0 ? kLumaPlane : kFirstChroma;
  // Where no cell lends hue, the inpainting leaves every cell as it is, and the steps below drew
  // the thing's own hue into the hole: the hole keeps its own.
  const DrawnOver drawn = drawn_over_as_the_cells_lend_hue(
      over, lends_no_hue.empty() ? cv::Mat() : on_the_grid(lends_no_hue(box)),
      on_the_grid(reference(box)), small_luma);
  over = drawn.luma;
  const bool lends_hue = cv::countNonZero(drawn.chroma) < grid.area();
  drawn_inwards(planes, first, drawn, kReach, lends_hue);
  // What runs into the hole runs on through it, on each cell as far as it holds the hole.
  cv::Mat drawn_luma, hole_share;
  if (like_a_sky > 0) {
    drawn_luma = planes[kLumaPlane];
  } else {
    small_luma.convertTo(drawn_luma, CV_32F);
  }
  hole_cells.convertTo(hole_share, CV_32F, 1.0 / 255);
  // Around a sky, whose luma is drawn, the cells of the hole take the surface that it lies in, from
  // lenders as far off, in pixels, as the hidden fill's cells.
  if (like_a_sky > 0) {
    taken_from_the_surface_around(std::span(planes).first(kNearness), over, in_hole, hole_share,
                                  small_luma, lent_chroma, kAlikeReach / kCellSide);
  }
  // A structure met beyond the hole is followed past the box over the whole area, on cells of
  // the grid's.
  const CellsAbout about = whole_cells_about(box, grid, cell, luma.size());
  cv::Mat area_luma;
  cv::resize(luma(about.area), area_luma, grid_over(about.area), 0, 0, cv::INTER_AREA);
  const LendingCells beyond(area_luma, ~drawn_over(about.area));
  drawn_along_the_structure(drawn_luma, ~over, lenders.grain, in_hole, hole_share, 2 * kReach,
                            beyond, about.before,
                            std::span(planes).subspan(first, kNearness - first));
  cv::Mat around_chroma;
  cv::merge(std::vector<cv::Mat>{planes[kFirstChroma], planes[kSecondChroma]}, around_chroma);

  // Each pixel of the hole moves from the reference's fill towards the one from around as the
  // reference nears white and as near its part of the hole its lenders lie, its luma only as far
  // as the hole is a sky's.
  cv::Mat near;
  cv::resize(cv::min(planes[kNearness], nearness_of_each_part(in_hole, over, 4 * kReach)), near,
             box.size(), 0, 0, cv::INTER_LINEAR);
  // Pixels across the mean of the reference's fill just below the clip, at 2048 x 1536.
  constexpr int kBelowTheClip = 15;
  const cv::Mat below = hidden(box) & ~white_hole(box) & (reference(box) >= kLendsFrom);
  const cv::Mat share =
      share_from_around(whiteness(box), white_hole(box), near,
                        past_the_tones(hidden(box) & ~white_hole(box), white_hole(box), scale),
                        above_the_fill_below_the_clip(luma(box), below, scale.odd(kBelowTheClip)));
  if (like_a_sky > 0) mixed_towards(luma(box), planes[kLumaPlane], share * like_a_sky);
  if (!lends_hue) return;
  cv::Mat chroma_share;
  cv::resize(share, chroma_share, chroma_box.size(), 0, 0, cv::INTER_AREA);
  mixed_towards(chroma(chroma_box), around_chroma, chroma_share);
}

}  // namespace qohdr::zoom
