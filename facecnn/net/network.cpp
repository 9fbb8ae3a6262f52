#include "facecnn/net/network.h"

#include <algorithm>

#include "facecnn/out_of_memory.h"

namespace facecnn {
namespace {

// Empty if the device cannot be read.
std::vector<int16_t> PlanarOutput(const CFixedCNNBlob& blob) {
  if (blob.cpu_data) return {blob.cpu_data, blob.cpu_data + blob.output_count};
  std::vector<int16_t> values(blob.output_count);
  if (!ReadActivations(blob.opencl_data, values)) return {};
  return ToPlanar(std::move(values), blob.output_shape());
}

}  // namespace

bool CFixedCNNFaceCls::LoadModel(std::span<const uint8_t> model, Backend backend) {
  graph_ = UnlessOutOfMemory([&] { return ParseModel(model, backend); });
  if (!graph_) return false;
  if (backend == Backend::kOpenCL) FuseConvRelu(*graph_);
  PlanMemory(graph_->layers);
  return true;
}

EngineVersion CFixedCNNFaceCls::GetVersion() const {
  return {kModelVersion, "SSE and ARM OPTIMIZATION VERSION 2019_07_23"};
}

bool CFixedCNNFaceCls::CheckInputSize(int width, int height, int channels) const {
  return graph_ && width == graph_->header.width && height == graph_->header.height &&
         channels == graph_->header.channels;
}

std::unique_ptr<CFixedCNNBlobContext> CFixedCNNFaceCls::CreateBlobs(int width, int height,
                                                                    int channels) const {
  if (!graph_) return nullptr;
  return UnlessOutOfMemory(
      [&] { return Context::Create(graph_->layers, width, height, channels); });
}

bool CFixedCNNFaceCls::ReshapeBlobs(Context& context, int width, int height, int channels) const {
  return graph_ && context.Reshape(graph_->layers, width, height, channels);
}

bool CFixedCNNFaceCls::Forward(Context& context, const NetworkInput& image) const {
  if (!graph_ || !context.usable()) return false;
  return UnlessOutOfMemory([&] {
    const Layers& layers = graph_->layers;
    const auto& input_layer = static_cast<const CFixedInputLayer&>(*layers.front());
    if (!input_layer.SetInput(context.blob(0), image)) return false;
    for (int i = 0; i < std::ssize(layers); ++i) {
      if (!layers[i]->Forward(context.blob(i))) return false;
    }
    return true;
  });
}

std::vector<float> CFixedCNNFaceCls::GetOutputByIndex(const Context& context, int index) const {
  const CFixedCNNBlob* blob = OutputBlob(context, index);
  if (!blob) return {};
  return UnlessOutOfMemory([&] {
    const std::vector<int16_t> units = PlanarOutput(*blob);
    std::vector<float> values(units.size());
    std::ranges::transform(units, values.begin(),
                           [scale = blob->output_scale](int16_t unit) { return scale * unit; });
    return values;
  });
}

std::vector<float> CFixedCNNFaceCls::GetOutputByName(const Context& context,
                                                     std::string_view name) const {
  return GetOutputByIndex(context, FindLayer(name));
}

std::optional<FixedBlobShape> CFixedCNNFaceCls::GetOutputShapeByName(const Context& context,
                                                                     std::string_view name) const {
  const CFixedCNNBlob* blob = OutputBlob(context, FindLayer(name));
  return blob ? std::optional(blob->output_shape()) : std::nullopt;
}

int CFixedCNNFaceCls::FindLayer(std::string_view name) const {
  if (!graph_) return -1;
  const auto found = std::ranges::find(graph_->outputs, name, &NamedOutput::name);
  return found == graph_->outputs.end() ? -1 : static_cast<int>(found - graph_->outputs.begin());
}

const CFixedCNNBlob* CFixedCNNFaceCls::OutputBlob(const Context& context, int index) const {
  if (!graph_ || !context.usable() || index < 0 || index >= std::ssize(graph_->outputs)) {
    return nullptr;
  }
  return &context.blob(graph_->outputs[index].layer);
}

std::unique_ptr<MM_CFixedCNNFaceCls> CreateFixedCNNFaceCls() {
  return std::make_unique<CFixedCNNFaceCls>();
}

}  // namespace facecnn
