#include "facecnn/net/blob_context.h"

#include <algorithm>

namespace facecnn {

std::unique_ptr<CFixedCNNBlobContext> CFixedCNNBlobContext::Create(const Layers& layers, int width,
                                                                   int height, int channels) {
  std::unique_ptr<CFixedCNNBlobContext> context(new CFixedCNNBlobContext(layers.size()));
  context->usable_ =
      context->ShapeBlobs(layers, width, height, channels) && context->AssignBuffers(layers);
  return context->usable_ ? std::move(context) : nullptr;
}

bool CFixedCNNBlobContext::Reshape(const Layers& layers, int width, int height, int channels) {
  usable_ = false;
  if (!ShapeBlobs(layers, width, height, channels)) return false;
  for (size_t i = 0; i < blobs_.size(); ++i) {
    if (blobs_[i].output_count > BufferOf(layers, i).count ||
        blobs_[i].workspace_count > workspace_.count) {
      return false;
    }
  }
  usable_ = true;
  return true;
}

bool CFixedCNNBlobContext::ShapeBlobs(const Layers& layers, int width, int height, int channels) {
  for (size_t i = 0; i < blobs_.size(); ++i) {
    const CFixedCNNLayer& layer = *layers[i];
    CFixedCNNBlob& blob = blobs_[i];
    blob.inputs.clear();
    if (i == 0) blob.inputs.push_back({{1, channels, height, width}, nullptr});
    for (const Bottom& bottom : layer.wiring.bottoms) {
      const CFixedCNNBlob& producer = blobs_[bottom.layer];
      blob.inputs.push_back({producer.output_shapes[bottom.output], &producer});
    }
    blob.output_shapes.resize(layer.wiring.top_count);
    blob.output_scale = layer.output_scale();
    if (!layer.Reshape(blob)) return false;
  }
  return true;
}

bool CFixedCNNBlobContext::AssignBuffers(const Layers& layers) {
  for (size_t i = 0; i < blobs_.size(); ++i) {
    Buffer& buffer = BufferOf(layers, i);
    buffer.count = std::max(buffer.count, blobs_[i].output_count);
    workspace_.count = std::max(workspace_.count, blobs_[i].workspace_count);
  }
  const Backend backend = layers.front()->wiring.backend;
  int64_t total = int64_t{shared_a_.count} + shared_b_.count;
  for (const Buffer& own : own_) total += own.count;
  if (backend == Backend::kOpenCL) total += workspace_.count;
  if (total > kMaxContextElements) return false;
  if (backend == Backend::kOpenCL && !workspace_.Allocate(backend)) return false;
  for (size_t i = 0; i < blobs_.size(); ++i) {
    Buffer& buffer = BufferOf(layers, i);
    if (!buffer.Allocate(backend)) return false;
    blobs_[i].cpu_data = buffer.cpu.get();
    blobs_[i].opencl_data = buffer.opencl.get();
    blobs_[i].opencl_workspace = workspace_.opencl.get();
  }
  return true;
}

CFixedCNNBlobContext::Buffer& CFixedCNNBlobContext::BufferOf(const Layers& layers, size_t index) {
  const MemoryMode mode = layers[index]->wiring.memory_mode;
  if (mode == MemoryMode::kOwn) return own_[index];
  return mode == MemoryMode::kSharedA ? shared_a_ : shared_b_;
}

bool CFixedCNNBlobContext::Buffer::Allocate(Backend backend) {
  if (count == 0 || cpu || opencl) return true;
  if (backend == Backend::kCpu) {
    cpu = std::make_unique<int16_t[]>(count);
  } else {
    opencl = AllocateActivations(count);
  }
  return cpu || opencl;
}

}  // namespace facecnn
