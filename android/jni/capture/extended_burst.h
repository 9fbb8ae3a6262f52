#pragma once

#include <opencv2/core.hpp>

#include "capture/capture.h"
#include "capture/working_output.h"

namespace qohdr {

// The stages take frames whose sides are even and not too short for the flow's pyramid. A burst of
// another size is fused on copies extended to the next such size by repeating its last row and
// column, so that its own last row and column are fused as any other; the result is cut back to
// the host's size. A burst that needs no extension is left as it is. This holds for every mode;
// the V2 modes then pad the burst on top to their own height (TopPaddedBurst).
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
