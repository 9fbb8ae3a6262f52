// The protocol between a network and its layers. A layer holds parameters only; all that depends on
// the input lives in its blob.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "facecnn/layers/blob.h"
#include "facecnn/model/byte_reader.h"
#include "facecnn/model/format.h"

namespace facecnn {

enum class Backend { kCpu = 0, kOpenCL = 1 };

// Where a layer's output lives.
enum class MemoryMode { kOwn = 0, kSharedA = 1, kSharedB = 2 };

// A layer's place in the network.
struct LayerWiring {
  LayerType type;
  std::string name;
  std::vector<Bottom> bottoms;
  int top_count = 1;
  Backend backend = Backend::kCpu;
  MemoryMode memory_mode = MemoryMode::kOwn;
};

class CFixedCNNLayer {
 public:
  explicit CFixedCNNLayer(LayerWiring layer_wiring) : wiring(std::move(layer_wiring)) {}
  virtual ~CFixedCNNLayer() = default;

  // Fails unless the chunk is exactly the layer's record and arrays, with values that make sense,
  // and the layer can run on its back end.
  bool LoadParams(ByteReader chunk) {
    return ReadParams(chunk) && chunk.at_end() &&
           (wiring.backend == Backend::kCpu || PrepareOpenCL());
  }

  // Works out the blob's output shapes from its inputs; false if they do not suit the layer.
  // By default the shape stays as it is.
  virtual bool Reshape(CFixedCNNBlob& blob) const {
    return blob.SetOutputShape(blob.input().shape.dimensions());
  }

  // On OpenCL this only enqueues the work.
  bool Forward(CFixedCNNBlob& blob) const {
    return wiring.backend == Backend::kCpu ? ForwardCpu(blob) : ForwardOpenCL(blob);
  }

  // The real value of one unit of the output.
  virtual float output_scale() const = 0;

  LayerWiring wiring;

 private:
  virtual bool ReadParams(ByteReader& chunk) = 0;
  virtual bool ForwardCpu(CFixedCNNBlob& blob) const = 0;

  // A layer that overrides neither of these runs on the CPU only.
  virtual bool PrepareOpenCL() { return false; }
  virtual bool ForwardOpenCL(CFixedCNNBlob&) const { return false; }
};

// A layer whose chunk begins with a Record of model/format.h.
template <class Record>
class LayerWithRecord : public CFixedCNNLayer {
 public:
  using CFixedCNNLayer::CFixedCNNLayer;

  float output_scale() const final { return record_.output_scale; }

 protected:
  Record record_{};

 private:
  // Checks the record, and reads the arrays that follow it.
  virtual bool ReadRest(ByteReader&) { return true; }

  bool ReadParams(ByteReader& chunk) final { return chunk.Read(record_) && ReadRest(chunk); }
};

using Layers = std::vector<std::unique_ptr<CFixedCNNLayer>>;

// Null for a type that has no class.
std::unique_ptr<CFixedCNNLayer> CreateLayer(LayerWiring wiring);

}  // namespace facecnn
