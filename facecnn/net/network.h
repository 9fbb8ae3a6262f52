// A fixed-point network: load a model once; then create blobs for an input size, run, and read the
// outputs. One thread at a time uses a network and its blobs. Failures are results, never
// exceptions.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "facecnn/layers/input.h"
#include "facecnn/net/blob_context.h"
#include "facecnn/net/graph.h"

namespace facecnn {

struct EngineVersion {
  std::string_view model_format;
  std::string_view banner;
};

class MM_CFixedCNNFaceCls {
 public:
  using Context = CFixedCNNBlobContext;

  virtual ~MM_CFixedCNNFaceCls() = default;

  // Keeps no reference to `model`. After a failure the network is empty.
  virtual bool LoadModel(std::span<const uint8_t> model, Backend backend) = 0;
  virtual void ReleaseLayers() = 0;
  virtual EngineVersion GetVersion() const = 0;

  // Whether this is the size that the model was made for. It may well run at others.
  virtual bool CheckInputSize(int width, int height, int channels) const = 0;

  // Null if the network is empty, the size does not suit it, or memory is short. A context serves
  // only the model that it was created for.
  virtual std::unique_ptr<Context> CreateBlobs(int width, int height, int channels) const = 0;
  // Fails if the new size needs more memory than the context has.
  virtual bool ReshapeBlobs(Context& context, int width, int height, int channels) const = 0;

  virtual bool Forward(Context& context, const NetworkInput& image) const = 0;

  // A layer's output as real values in planar order; empty if there is no such layer. Outputs that
  // only feed the next layer have been overwritten by the time Forward returns.
  virtual std::vector<float> GetOutputByIndex(const Context& context, int index) const = 0;
  virtual std::vector<float> GetOutputByName(const Context& context,
                                             std::string_view name) const = 0;
  virtual std::optional<FixedBlobShape> GetOutputShapeByName(const Context& context,
                                                             std::string_view name) const = 0;
};

class CFixedCNNFaceCls final : public MM_CFixedCNNFaceCls {
 public:
  bool LoadModel(std::span<const uint8_t> model, Backend backend) override;
  void ReleaseLayers() override { graph_.reset(); }
  EngineVersion GetVersion() const override;
  bool CheckInputSize(int width, int height, int channels) const override;
  std::unique_ptr<Context> CreateBlobs(int width, int height, int channels) const override;
  bool ReshapeBlobs(Context& context, int width, int height, int channels) const override;
  bool Forward(Context& context, const NetworkInput& image) const override;
  std::vector<float> GetOutputByIndex(const Context& context, int index) const override;
  std::vector<float> GetOutputByName(const Context& context, std::string_view name) const override;
  std::optional<FixedBlobShape> GetOutputShapeByName(const Context& context,
                                                     std::string_view name) const override;

 private:
  // The index of the model's first layer of that name, or -1.
  int FindLayer(std::string_view name) const;
  // Null if the model has no such layer.
  const CFixedCNNBlob* OutputBlob(const Context& context, int index) const;

  std::optional<Graph> graph_;
};

std::unique_ptr<MM_CFixedCNNFaceCls> CreateFixedCNNFaceCls();

}  // namespace facecnn
