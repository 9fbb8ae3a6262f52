#pragma once

#include <opencv2/core.hpp>

#include "capture/capture.h"
#include "capture/working_output.h"

namespace qohdr {

// The stages take frames whose sides are even and not too short for the flow's pyramid. A burst of
// another size is fused on copies extended to the next such size by repeating its last row and
// column, so that its own last row and column are fused as any other; the result is cut back to
// the host's size. A burst that needs no extension is left as it is.
//
// Two wrappers bring a burst to what the stages take, and both hand the host its region through
// one WorkingOutput. This one runs for every mode and grows the frames below and to the right. The
// V2 modes then pad to a height that is a multiple of 8 (TopPaddedBurst), by repeating their first
// rows on top. They stay two because their policies differ where it shows: padding the V2 modes
// below would move their pictures of other heights, and padding every mode to rows of 8 on top
// would move the other modes' pictures of even sizes.
class ExtendedBurst {
 public:
  // The size that the stages work on, for frames of the given size.
  static cv::Size working_size(cv::Size host);

  // Replaces the capture's frames, output and fallback frame by extended copies, where the burst
  // needs them. Throws before it changes the capture.
  explicit ExtendedBurst(Capture& capture);

  // Copies the extended output, fused or the fallback, to the host's output.
  void deliver() const { output_.deliver(); }

 private:
  WorkingOutput output_;
};

}  // namespace qohdr
