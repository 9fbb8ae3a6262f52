#pragma once

#include <vector>

#include "capture/capture.h"

namespace qohdr {

// The V2 branches work on a height that is a multiple of 8. Where the burst has another, its frames
// are replaced by copies with their first rows repeated on top.
class PaddedBurst {
 public:
  explicit PaddedBurst(Capture& capture);

  // Where the fusion writes: the capture's output, or planes of the padded height.
  YuvPlanes& result() { return result_; }

  // A frame as the host gave it, by its index at the time of the padding.
  const YuvPlanes& host_frame(int index) const { return host_frames_.at(index); }

  // The rows of a padded frame that hold the host's pixels, wherever the frame has moved since.
  YuvPlanes without_padding(const YuvPlanes& frame) const;

  // Copies a padded result to the capture's output, without the added rows.
  void deliver();

 private:
  std::vector<YuvPlanes> host_frames_;
  YuvPlanes output_;  // of the host's size
  YuvPlanes result_;
};

}  // namespace qohdr
