#pragma once

#include <memory>
#include <vector>

#include "facecnn/layers/layer.h"

namespace facecnn {

// The activation memory of one network for one input size.
class CFixedCNNBlobContext {
 public:
  // Null if the input size does not suit the layers, or the device has no memory.
  static std::unique_ptr<CFixedCNNBlobContext> Create(const Layers& layers, int width, int height,
                                                      int channels);

  // Takes another input size within the memory that is there. After a failure the context is of no
  // use until a reshape succeeds.
  bool Reshape(const Layers& layers, int width, int height, int channels);

  bool usable() const { return usable_; }
  CFixedCNNBlob& blob(int layer) { return blobs_[layer]; }
  const CFixedCNNBlob& blob(int layer) const { return blobs_[layer]; }

 private:
  // Room for `count` activations on one of the back ends.
  struct Buffer {
    int count = 0;
    std::unique_ptr<int16_t[]> cpu;
    DeviceBuffer opencl;

    bool Allocate(Backend backend);
  };

  explicit CFixedCNNBlobContext(size_t layer_count) : blobs_(layer_count), own_(layer_count) {}

  bool ShapeBlobs(const Layers& layers, int width, int height, int channels);
  bool AssignBuffers(const Layers& layers);
  Buffer& BufferOf(const Layers& layers, size_t index);

  std::vector<CFixedCNNBlob> blobs_;  // by layer
  std::vector<Buffer> own_;           // by layer
  Buffer shared_a_;
  Buffer shared_b_;
  Buffer workspace_;  // on OpenCL only
  bool usable_ = false;
};

}  // namespace facecnn
