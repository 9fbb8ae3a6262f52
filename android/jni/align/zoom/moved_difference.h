// The cost of a motion of a thing's pixels, the mean difference that it leaves, and the searches
// over it: every motion within a reach, the descent from one to the whole pixel that none of its
// neighbours beats, and the parabola's vertex between them.
#pragma once

#include <limits>
#include <opencv2/core.hpp>
#include <utility>

namespace qohdr::zoom {

// The mean difference between the reference's pixels under a mask and the frame's pixels moved
// by some motion from them, over those of the mask's that the moved frame still shows.
class MovedDifference {
 public:
  // The mask's top left corner lies at `corner` in the reference.
  MovedDifference(cv::Mat reference, cv::Mat frame, cv::Mat mask, cv::Point corner)
      : reference_(std::move(reference)),
        frame_(std::move(frame)),
        mask_(std::move(mask)),
        corner_(corner) {
    count_rows();
  }

  // None, the largest float, when the moved frame shows under half of the mask. Where the mean over
  // the first rows of a small mask already exceeds `above`, that mean, which the whole's exceeds
  // too: a search that keeps only what is less than `above` keeps the same. A large mask is summed
  // whole, in bands of rows side by side.
  float operator()(cv::Point v, float above = std::numeric_limits<float>::max()) const;

 private:
  void count_rows();
  int count(cv::Rect r) const;

  // Shared with the caller's images, not copied.
  const cv::Mat reference_;
  const cv::Mat frame_;
  const cv::Mat mask_;
  const cv::Point corner_;
  cv::Mat1i counts_;  // of the mask's pixels in each row before each column
};

// The first best motion of the pixels under `mask`, whose top left corner lies at `corner` in the
// reference, among all up to `reach` pixels in either direction: each row of motions on its own,
// its first best kept, and then the first best of the rows. A motion is measured only until it
// costs more than the least cost found so far in any row, or than no motion, or than the `known`
// motion: the least of all is then measured whole wherever it is found, and every other motion
// comes out dearer, so the same motion is kept whatever `known` is.
cv::Point first_best_motion(const cv::Mat& reference, const cv::Mat& frame, const cv::Mat& mask,
                            cv::Point corner, int reach, cv::Point known = {});

// Which neighbours of a whole pixel a descent weighs: the four along the axes, or the eight with
// the diagonals as well.
enum class Neighbours { kFour, kEight };

// From `start` down the slope of `cost` to the whole pixel that none of its `neighbours` beats. A
// thing striped askew leaves a valley of motions along its stripes, across which each of a pixel's
// four neighbours along the axes may cost more than the pixel while a diagonal one costs less: the
// descent over eight follows such a valley down.
cv::Point whole_pixel_minimum(const MovedDifference& cost, cv::Point start,
                              Neighbours neighbours = Neighbours::kFour);

// The vertex of the parabola through `cost` at `best` and its two neighbours, in both directions.
// `best` was found on another mask, so on this one a neighbour may cost less, and the vertex may
// lie beyond it.
cv::Point2f sub_pixel_minimum(const MovedDifference& cost, cv::Point best);

}  // namespace qohdr::zoom
