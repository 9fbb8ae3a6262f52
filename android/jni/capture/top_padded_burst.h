#pragma once

#include <vector>

#include "capture/capture.h"
#include "capture/working_output.h"

namespace qohdr {

// The V2 modes work on a height that is a multiple of 8, beyond the even sides that every mode's
// burst is extended to (ExtendedBurst, which says why the two stay apart). Where the burst has
// another height, its frames are replaced by copies with their first rows repeated on top, and the
// host's rows are the result's last ones.
class TopPaddedBurst {
 public:
  explicit TopPaddedBurst(Capture& capture);

  // Where the fusion writes: the capture's output, or planes of the padded height.
  YuvPlanes& result() { return output_.planes(); }

  // A frame as it came to the padding, by its index at that time.
  const YuvPlanes& host_frame(int index) const { return host_frames_.at(index); }

  // The rows of a padded frame that hold the host's pixels, wherever the frame has moved since.
  YuvPlanes without_padding(const YuvPlanes& frame) const { return output_.host_part(frame); }

  // Copies a padded result to the capture's output, without the added rows.
  void deliver() const { output_.deliver(); }

 private:
  std::vector<YuvPlanes> host_frames_;
  WorkingOutput output_;
};

}  // namespace qohdr
