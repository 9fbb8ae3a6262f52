#include "facecnn/layers/layer.h"

#include "facecnn/layers/convolution.h"
#include "facecnn/layers/elementwise.h"
#include "facecnn/layers/inner_product.h"
#include "facecnn/layers/input.h"
#include "facecnn/layers/per_channel.h"
#include "facecnn/layers/pooling.h"
#include "facecnn/layers/routing.h"
#include "facecnn/layers/softmax.h"

namespace facecnn {
namespace {

template <class Layer>
std::unique_ptr<CFixedCNNLayer> Make(LayerWiring wiring) {
  return std::make_unique<Layer>(std::move(wiring));
}

constexpr struct {
  LayerType type;
  std::unique_ptr<CFixedCNNLayer> (*make)(LayerWiring);
} kLayerClasses[] = {
    {LayerType::kInput, Make<CFixedInputLayer>},
    {LayerType::kConv, Make<CFixedConvLayer>},
    {LayerType::kPooling, Make<CFixedPoolingLayer>},
    {LayerType::kInnerProduct, Make<CFixedInnerProductLayer>},
    {LayerType::kBatchNorm, Make<CRecogBatchNormLayer>},
    {LayerType::kSoftmax, Make<CFixedSoftmaxLayer>},
    {LayerType::kConcat, Make<CFixedConcatLayer>},
    {LayerType::kPRelu, Make<CFixedPReluLayer>},
    {LayerType::kRelu, Make<CFixedReluLayer>},
    {LayerType::kSplit, Make<CFixedSplitLayer>},
    {LayerType::kTiling, Make<CFixedTilingLayer>},
    {LayerType::kScale, Make<CFixedScaleLayer>},
    {LayerType::kEltwise, Make<CFixedEltwiseLayer>},
    {LayerType::kDropout, Make<CFixedDropoutLayer>},
    {LayerType::kReshape, Make<CFixedReshapeLayer>},
    {LayerType::kShuffleChannel, Make<CFixedShuffleChannelLayer>},
    {LayerType::kSlice, Make<CFixedSliceLayer>},
};

}  // namespace

std::unique_ptr<CFixedCNNLayer> CreateLayer(LayerWiring wiring) {
  for (const auto& [type, make] : kLayerClasses) {
    if (type == wiring.type) return make(std::move(wiring));
  }
  return nullptr;
}

}  // namespace facecnn
