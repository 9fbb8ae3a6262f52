#include "align/flow/camera_refinement.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "align/flow/highlight_check.h"
#include "align/global/homography_model.h"

namespace qohdr {
namespace {

// The steps along the turn and scale that a frame's detail weakly constrains are short, and a loose
// test would stop them well before they land.
constexpr int kMostRounds = 40;
constexpr float kConverged = 0.002f;   // level-1 pixels that a last step moves any corner by
constexpr int kSamples = 100000;       // about as many pixels, on a grid, suffice for eight numbers
constexpr float kLowestUnclipped = 6;  // grey levels; a clipped pixel shows no motion
constexpr float kHighestUnclipped = 244;
constexpr float kOutlierResidual = 3;  // multiples of the median residual: something that moved
constexpr float kMostCorrection = 2;   // level-1 pixels, at any corner of the frame

// The frame's centre and the unit of the positions about it, half its long side, so that the
// correction's six numbers are alike in size.
struct FrameGeometry {
  explicit FrameGeometry(cv::Size size)
      : size(size),
        centre(0.5f * size.width, 0.5f * size.height),
        unit(0.5f * std::max(size.width, size.height)) {}

  cv::Size size;
  cv::Point2f centre;
  float unit;
};

// One sample of the least-squares problem: where in the reference, and about its centre in its
// unit, its level there and the reference's gradient.
struct Sample {
  cv::Point2f at;
  cv::Point2f about_centre;
  float level;
  cv::Point2f gradient;
};

float bilinear(const cv::Mat1b& image, cv::Point2f at) {
  const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
  const float across = at.x - x, down = at.y - y;
  const uchar* upper = image.ptr(y) + x;
  const uchar* lower = image.ptr(y + 1) + x;
  const float top = upper[0] + (upper[1] - upper[0]) * across;
  const float bottom = lower[0] + (lower[1] - lower[0]) * across;
  return top + (bottom - top) * down;
}

// The reference's unclipped pixels on a grid, clear of the border that a patch needs, where it is
// not flat.
std::vector<Sample> samples_of(const cv::Mat1b& reference, const FrameGeometry& geometry) {
  const int step =
      std::max(1, static_cast<int>(std::sqrt(static_cast<double>(reference.total()) / kSamples)));
  std::vector<Sample> samples;
  for (int y = kPatchSize; y < reference.rows - kPatchSize; y += step) {
    for (int x = kPatchSize; x < reference.cols - kPatchSize; x += step) {
      const float level = reference(y, x);
      if (level < kLowestUnclipped || level > kHighestUnclipped) continue;
      const cv::Point2f gradient(0.5f * (reference(y, x + 1) - reference(y, x - 1)),
                                 0.5f * (reference(y + 1, x) - reference(y - 1, x)));
      if (gradient == cv::Point2f()) continue;  // tells nothing of the motion
      const cv::Point2f at(x, y);
      samples.push_back({at, (at - geometry.centre) / geometry.unit, level, gradient});
    }
  }
  return samples;
}

// An affine correction of the positions that a homography gives, in level-1 pixels:
// correction(p) = (a0 + a1 u + a2 v, a3 + a4 u + a5 v), with u and v the position about the
// frame's centre in its unit.
struct Correction {
  cv::Vec<double, 6> a;

  // `H` followed by the correction, read at the reference's positions: the projective part of `H`
  // is a fraction of a pixel across the frame, and so is the difference.
  cv::Matx33f applied_to(const cv::Matx33f& H, const FrameGeometry& geometry) const {
    const float unit = geometry.unit;
    const cv::Point2f centre = geometry.centre;
    const double dx_du = a[1] / unit, dx_dv = a[2] / unit, dy_du = a[4] / unit, dy_dv = a[5] / unit;
    const cv::Matx33d D(dx_du, dx_dv, a[0] - dx_du * centre.x - dx_dv * centre.y,  //
                        dy_du, dy_dv, a[3] - dy_du * centre.x - dy_dv * centre.y,  //
                        0, 0, 0);
    return cv::Matx33f(cv::Matx33d(H) + D);
  }
};

// The middle one of the magnitudes of some values, found again each round. A magnitude's bits,
// read as an unsigned number, order magnitudes as their values do: a count of them by their
// highest bits finds the bin that holds the middle one, and only the magnitudes in that bin are
// ordered.
class MedianMagnitude {
 public:
  float of(const std::vector<float>& values) {
    if (values.empty()) return 0;
    std::fill(counts_.begin(), counts_.end(), 0);
    for (const float value : values) ++counts_[bin_of(value)];
    size_t rank = values.size() / 2;
    size_t bin = 0;
    while (rank >= counts_[bin]) rank -= counts_[bin++];
    in_bin_.clear();
    for (const float value : values) {
      if (bin_of(value) == bin) in_bin_.push_back(std::abs(value));
    }
    std::nth_element(in_bin_.begin(), in_bin_.begin() + rank, in_bin_.end());
    return in_bin_[rank];
  }

 private:
  // Of the 31 bits below the sign, those that a bin leaves out: a bin spans 1/128 of an octave.
  static constexpr int kDroppedBits = 16;

  static size_t bin_of(float value) {
    return std::bit_cast<uint32_t>(std::abs(value)) >> kDroppedBits;
  }

  std::vector<uint32_t> counts_ = std::vector<uint32_t>(size_t{1} << (31 - kDroppedBits));
  std::vector<float> in_bin_;
};

// The normal equations of the eight numbers. A sample adds its Jacobian's outer product, of which
// only the upper triangle is summed: the lower one mirrors it.
class NormalEquations {
 public:
  static constexpr int kUnknowns = 8;
  using Jacobian = std::array<double, kUnknowns>;
  using Vector = cv::Matx<double, kUnknowns, 1>;

  void add(const Jacobian& j, float residual) {
    for (int row = 0; row < kUnknowns; ++row) {
      for (int column = row; column < kUnknowns; ++column) {
        normal_[row][column] += j[row] * j[column];
      }
      rhs_[row] -= j[row] * static_cast<double>(residual);
    }
  }

  // The least-squares step, or nothing where the normal matrix is singular.
  std::optional<Vector> solution() const {
    cv::Matx<double, kUnknowns, kUnknowns> normal;
    Vector rhs;
    for (int row = 0; row < kUnknowns; ++row) {
      for (int column = row; column < kUnknowns; ++column) {
        normal(row, column) = normal(column, row) = normal_[row][column];
      }
      rhs(row) = rhs_[row];
    }
    Vector step;
    if (!cv::solve(normal, rhs, step, cv::DECOMP_CHOLESKY)) return std::nullopt;
    return step;
  }

 private:
  double normal_[kUnknowns][kUnknowns] = {};
  double rhs_[kUnknowns] = {};
};

// How the frame's levels follow the reference's once moved onto it: the brightness curve leaves the
// two exposures a little apart, and a difference of tone that the motion had to explain would pull
// it along a gradient.
struct Tone {
  double gain = 1;
  double offset = 0;  // grey levels
};

// The samples that a round finds unclipped on the frame: which, where on the frame, and how far
// their levels lie from the reference's in its tone. Kept from round to round.
struct Seen {
  std::vector<int> index;
  std::vector<cv::Point2f> at;
  std::vector<float> residual;
  MedianMagnitude median;

  void clear() {
    index.clear();
    at.clear();
    residual.clear();
  }
};

// One Gauss-Newton step from `H` and `tone`, or nothing where the frame shows too little detail.
// The motion's six numbers and the tone's two are found together. The residuals come first, for
// their median; only the samples that it keeps are read again, for the frame's own gradient.
std::optional<Correction> step_from(const std::vector<Sample>& samples, const DisFlowLevel& frame,
                                    const cv::Matx33f& H, Tone& tone, Seen& seen) {
  constexpr double kLevelUnit = 128;  // grey levels, so that the tone's numbers are alike in size
  const cv::Point2f offset(frame.roi.tl());
  // A pixel's neighbours on either side are read too, for the frame's own gradient.
  const cv::Rect2f inside(1, 1, frame.img_ext.cols - 3.f, frame.img_ext.rows - 3.f);
  const cv::Point2f across(1, 0), down(0, 1);
  seen.clear();
  for (size_t k = 0; k < samples.size(); ++k) {
    const cv::Point2f at = project(H, samples[k].at) + offset;
    if (!inside.contains(at)) continue;
    const float level = bilinear(frame.img_ext, at);
    if (level < kLowestUnclipped || level > kHighestUnclipped) continue;
    seen.index.push_back(static_cast<int>(k));
    seen.at.push_back(at);
    seen.residual.push_back(
        static_cast<float>(level - (tone.gain * samples[k].level + tone.offset)));
  }
  const float outlier = kOutlierResidual * std::max(seen.median.of(seen.residual), 1.f);
  NormalEquations equations;
  for (size_t n = 0; n < seen.index.size(); ++n) {
    const float residual = seen.residual[n];
    if (std::abs(residual) > outlier) continue;
    const Sample& sample = samples[seen.index[n]];
    const cv::Point2f at = seen.at[n];
    // The two sides' gradients meet halfway, which lands the step on the frame in fewer rounds.
    const cv::Point2f own(
        0.5f * (bilinear(frame.img_ext, at + across) - bilinear(frame.img_ext, at - across)),
        0.5f * (bilinear(frame.img_ext, at + down) - bilinear(frame.img_ext, at - down)));
    const cv::Point2f gradient = 0.5f * (own + static_cast<float>(tone.gain) * sample.gradient);
    const double gx = gradient.x, gy = gradient.y;
    const double u = sample.about_centre.x, v = sample.about_centre.y;
    equations.add({gx, gx * u, gx * v, gy, gy * u, gy * v, -sample.level / kLevelUnit, -1},
                  residual);
  }
  const std::optional<NormalEquations::Vector> solution = equations.solution();
  if (!solution) return std::nullopt;
  const NormalEquations::Vector& x = *solution;
  tone.gain += x(6) / kLevelUnit;
  tone.offset += x(7);
  return Correction{{x(0), x(1), x(2), x(3), x(4), x(5)}};
}

float largest_corner_move(const cv::Matx33f& from, const cv::Matx33f& to, cv::Size size) {
  const cv::Point2f corners[] = {
      {0, 0}, {size.width - 1.f, 0}, {0, size.height - 1.f}, {size.width - 1.f, size.height - 1.f}};
  float largest = 0;
  for (const cv::Point2f corner : corners) {
    const cv::Point2f move = project(to, corner) - project(from, corner);
    largest = std::max(largest, std::hypot(move.x, move.y));
  }
  return largest;
}

// `refined_camera` over samples of the reference already taken.
std::optional<cv::Matx33f> refined_from(const std::vector<Sample>& samples,
                                        const FrameGeometry& geometry, const DisFlowLevel& frame,
                                        const cv::Matx33f& H) {
  cv::Matx33f refined = H * (1 / H(2, 2));
  Tone tone;
  Seen seen;
  for (int round = 0; round < kMostRounds; ++round) {
    const std::optional<Correction> correction = step_from(samples, frame, refined, tone, seen);
    if (!correction) return std::nullopt;
    const cv::Matx33f next = correction->applied_to(refined, geometry);
    const bool converged = largest_corner_move(refined, next, geometry.size) < kConverged;
    refined = next;
    if (converged) {
      if (largest_corner_move(H, refined, geometry.size) > kMostCorrection) return std::nullopt;
      return refined;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<cv::Matx33f> refined_camera(const cv::Mat1b& reference, const DisFlowLevel& frame,
                                          const cv::Matx33f& H) {
  const FrameGeometry geometry(reference.size());
  return refined_from(samples_of(reference, geometry), geometry, frame, H);
}

namespace {

// The shift that `H` gives the middle of a frame of `size`, as a camera that keeps its angle and
// scale.
cv::Matx33f shift_at_the_middle(const cv::Matx33f& H, cv::Size size) {
  const cv::Point2f middle(0.5f * size.width, 0.5f * size.height);
  const cv::Point2f shift = project(H, middle) - middle;
  return {1, 0, shift.x, 0, 1, shift.y, 0, 0, 1};
}

}  // namespace

// The refinement starts from the fitted camera's shift alone. The search's drift reaches the fit's
// turn and scale as well as its shift, and where the frame's detail leaves them undetermined (a
// frame lit or detailed in one band, the rest clipped or flat) the pixels do not take that drift
// out: the correction lands wherever it started along them. A camera that kept its angle is the
// better start, and the turn that the pixels do show is found from it. Where a camera turned by
// more than the steps reach from there, the fit's own turn is the start. Both starts are measured
// by the same samples of the reference.
cv::Mat camera_without_a_homography(const DisRefPyramid& reference, const DisFlowPyramid& frame,
                                    const Flow& flow) {
  const std::optional<cv::Matx33f> fitted = fitted_camera(flow);
  if (!fitted) return {};
  const cv::Mat1b& level1 = reference[1].img;
  const FrameGeometry geometry(level1.size());
  const std::vector<Sample> samples = samples_of(level1, geometry);
  std::optional<cv::Matx33f> refined =
      refined_from(samples, geometry, frame[1], shift_at_the_middle(*fitted, level1.size()));
  if (!refined) refined = refined_from(samples, geometry, frame[1], *fitted);
  if (!refined) return {};
  return cv::Mat(*refined, /*copyData=*/true);
}

}  // namespace qohdr
