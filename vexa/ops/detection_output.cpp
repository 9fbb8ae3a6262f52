// The last stage of a single-shot detector: decodes a box from each prior, thins out overlapping
// boxes class by class, and lists the most confident.
#include <cmath>

#include "vexa/core/registry/ops_registry.h"

namespace vexa::ops {
namespace {

struct BBox {
  float xmin, ymin, xmax, ymax;
  int32_t label = 0;
  float confidence = 0;

  float area() const { return std::max(xmax - xmin, 0.0f) * std::max(ymax - ymin, 0.0f); }
};

// `loc` moves the prior's centre, in its own sizes, and scales it logarithmically. All have four
// values.
BBox Decode(const float* prior, const float* variance, const float* loc) {
  const float width = prior[2] - prior[0];
  const float height = prior[3] - prior[1];
  const float x = (prior[0] + prior[2]) / 2 + width * (variance[0] * loc[0]);
  const float y = (prior[1] + prior[3]) / 2 + height * (variance[1] * loc[1]);
  const float half_width = width * std::exp(variance[2] * loc[2]) / 2;
  const float half_height = height * std::exp(variance[3] * loc[3]) / 2;
  return {x - half_width, y - half_height, x + half_width, y + half_height};
}

// Intersection over union. Boxes without area overlap nothing.
float Overlap(const BBox& a, const BBox& b) {
  const BBox common = {std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax),
                       std::min(a.ymax, b.ymax)};
  const float union_area = a.area() + b.area() - common.area();
  return union_area > 0 ? common.area() / union_area : 0;
}

// Sorts the boxes, the most confident first, and drops all after `limit`.
void KeepMostConfident(std::vector<BBox>& boxes, size_t limit) {
  std::ranges::stable_sort(boxes, std::greater(), &BBox::confidence);
  if (boxes.size() > limit) boxes.erase(boxes.begin() + limit, boxes.end());
}

// The inputs are the offsets [N, priors * 4], the scores [N, priors * classes] and the output of
// "PriorBox"; only the first of the N images counts. The output is [1, 1, detections, 7].
class DetectionOutputOp : public Operation {
 public:
  explicit DetectionOutputOp(OpConstructContext* context)
      : Operation(context),
        num_classes_(GetOptionalArg("num_classes", 1)),
        nms_threshold_(GetOptionalArg("nms_threshold", 0.3f)),
        nms_top_k_(GetOptionalArg("nms_top_k", 100)),
        keep_top_k_(GetOptionalArg("keep_top_k", 100)),
        confidence_threshold_(GetOptionalArg("confidence_threshold", 0.05f)) {
    VEXA_REQUIRE(num_classes_ > 0 && nms_top_k_ >= 0);
    VEXA_REQUIRE(keep_top_k_ > 0, "keep_top_k should be greater than 0");
  }

  VexaStatus Run(OpContext*) override {
    const std::vector<BBox> boxes = DecodePriors();
    std::vector<BBox> detections;
    for (int label = kFirstForegroundClass; label < num_classes_; ++label) {
      std::ranges::copy(Suppress(Candidates(boxes, label)), std::back_inserter(detections));
    }
    KeepMostConfident(detections, keep_top_k_);

    VEXA_RETURN_IF_ERROR(Output(0)->Resize({1, 1, std::ssize(detections), kRowSize}));
    float* out = Output(0)->mutable_data<float>();
    for (const BBox& box : detections) {
      const float row[kRowSize] = {
          0, static_cast<float>(box.label), box.confidence, box.xmin, box.ymin, box.xmax, box.ymax};
      out = std::copy_n(row, kRowSize, out);
    }
    return VEXA_SUCCESS;
  }

 private:
  static constexpr int kFirstForegroundClass = 1;
  static constexpr index_t kRowSize = 7;

  std::vector<BBox> DecodePriors() const {
    const Tensor* loc = Input(0);
    const Tensor* conf = Input(1);
    const Tensor* prior = Input(2);
    const index_t num_prior = loc->dim(1) / 4;
    VEXA_REQUIRE(loc->size() >= num_prior * 4, "loc tensor is empty");
    VEXA_REQUIRE(num_prior == conf->dim(1) / num_classes_ && conf->size() >= conf->dim(1),
                 "conf tensor shape miss match");
    VEXA_REQUIRE(num_prior == prior->dim(2) / 4 && prior->size() >= 2 * num_prior * 4,
                 "prior box tensor shape miss match");

    const float* offsets = loc->data<float>();
    const float* corners = prior->data<float>();
    const float* variances = corners + num_prior * 4;
    std::vector<BBox> boxes;
    for (index_t i = 0; i < num_prior * 4; i += 4) {
      boxes.push_back(Decode(corners + i, variances + i, offsets + i));
    }
    return boxes;
  }

  // Sorted by confidence.
  std::vector<BBox> Candidates(const std::vector<BBox>& boxes, int label) const {
    const float* scores = Input(1)->data<float>();
    std::vector<BBox> candidates;
    for (size_t i = 0; i < boxes.size(); ++i) {
      BBox box = boxes[i];
      box.label = label;
      box.confidence = scores[i * num_classes_ + label];
      if (box.confidence > confidence_threshold_) candidates.push_back(box);
    }
    KeepMostConfident(candidates, nms_top_k_);
    return candidates;
  }

  // Keeps each candidate that overlaps none of those kept before it.
  std::vector<BBox> Suppress(const std::vector<BBox>& candidates) const {
    std::vector<BBox> kept;
    for (const BBox& box : candidates) {
      const auto hides = [&](const BBox& better) { return Overlap(box, better) > nms_threshold_; };
      if (std::ranges::none_of(kept, hides)) kept.push_back(box);
    }
    return kept;
  }

  const int num_classes_;  // with the background
  const float nms_threshold_;
  const int nms_top_k_;   // candidates per class
  const int keep_top_k_;  // detections in all
  const float confidence_threshold_;
};

}  // namespace

void RegisterDetectionOutput(OpRegistry* registry) {
  registry->Register<DetectionOutputOp>("DetectionOutput");
}

}  // namespace vexa::ops
