// Removes purple fringes from one frame after another. The chroma goes through the network in
// overlapping patches, and the luma follows the corrected colour.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "depurple/engine.h"
#include "depurple/patch_grid.h"

namespace qoa_deblur {

// Views of a 4:2:0 semi-planar frame.
struct Frame {
  cv::Mat y;   // CV_8UC1
  cv::Mat uv;  // CV_8UC2, a pair for each whole 2x2 block
};

class QOAIDepurple {
 public:
  virtual ~QOAIDepurple() = default;

  // Returns the engine's status code: 0 is success.
  virtual int init(const DepurpleClBlobs* blobs) = 0;

  // The frames have one size, and may be the same. A last odd row or column is not written, nor is
  // a frame without chroma. If the network fails nothing is written, and the result is false.
  virtual bool process(const Frame& src, const Frame& dst) = 0;

  // Ends the engine and frees the chroma work buffer. The batch buffers go with the instance,
  // which the module destroys right after each release.
  virtual void release() = 0;
};

// The network's input and output for one batch of patches.
struct BatchBuffer {
  static constexpr size_t kPatchFloats =
      PatchConfig::patchHeight * PatchConfig::patchWidth * PatchConfig::channels;

  std::vector<float> input = std::vector<float>(PatchConfig::batch * kPatchFloats);
  std::vector<float> output = std::vector<float>(PatchConfig::batch * kPatchFloats);
};

class QOAIDepurpleHDR final : public QOAIDepurple {
 public:
  explicit QOAIDepurpleHDR(const Network& network = {}) : engine_{network} {}

  int init(const DepurpleClBlobs* blobs) override { return initVexaEngine(engine_, blobs); }
  bool process(const Frame& src, const Frame& dst) override;
  void release() override;

 private:
  cv::Mat prepareBuffers(const PatchGrid& grid, cv::Size chroma);
  void batchPreProcess(const PatchGrid& grid, int batch, const cv::Mat& src_uv,
                       const cv::Mat& float_uv);
  bool runBatches(int count);
  void batchPostProcess(const PatchGrid& grid, int batch, const Frame& src, const Frame& dst,
                        const cv::Mat& float_uv);

  EngineSlot engine_;
  // Both grow to the largest frame so far.
  std::vector<BatchBuffer> batchBuffers_;
  std::vector<float> chromaBuffer_;  // the frame's chroma, as the network was given it
};

}  // namespace qoa_deblur
