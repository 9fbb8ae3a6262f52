// The average or the maximum of each window. Padding takes no part in either.
#include <limits>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/ops/common/conv_pool_2d_base.h"
#include "vexa/ops/common/index_range.h"
#include "vexa/ops/common/lane_reduce.h"
#include "vexa/ops/common/planes.h"

namespace vexa::ops {
namespace {

// Pool and PoolWindow take one of these two kinds as a template argument: kStart and Take fold a
// window, Finish closes it, and Global does a whole plane at once.
struct AvgPooling {
  static constexpr float kStart = 0;
  static float Take(float sum, float x) { return sum + x; }
  // Only samples inside the input are counted: a 3x3 window with 2x2 samples inside divides by 4.
  // A window with none gives 0 and avoids 0 / 0.
  static float Finish(float sum, index_t taps) { return taps > 0 ? sum / taps : 0; }
  static float Global(std::span<const float> plane) { return LaneSum(plane) / plane.size(); }
};

struct MaxPooling {
  // This is lowest() and not min(), which is the smallest positive normal float and would beat
  // negative samples.
  static constexpr float kStart = std::numeric_limits<float>::lowest();
  static float Take(float largest, float x) { return std::max(largest, x); }
  static float Finish(float largest, index_t) { return largest; }
  static float Global(std::span<const float> plane) { return LaneMax(plane); }
};

// The samples of one axis that a window covers, so that no loop needs to test its taps.
struct Taps {
  // An input index, already past any padding; further samples follow at steps of the dilation.
  index_t first;
  index_t count;
};

class PoolingOp : public PoolingOpBase {
 public:
  using PoolingOpBase::PoolingOpBase;

  VexaStatus Run(OpContext* context) override {
    const auto [output_shape, padding] = Geometry(*Input(0), DataFormat::NCHW);
    Tensor* output_tensor = Output(0);
    VEXA_RETURN_IF_ERROR(output_tensor->Resize(output_shape));
    VEXA_REQUIRE(output_tensor->dtype() == DT_FLOAT);
    // An empty output ends here, before any plane is viewed or any work shared out.
    if (output_tensor->size() == 0) return VEXA_SUCCESS;

    const Planes<const float> input = PlanesOf(*Input(0));
    const Planes<float> output = MutablePlanesOf(*output_tensor);
    if (pooling_type_ == PoolingType::AVG) {
      Pool<AvgPooling>(context, input, padding, output);
    } else {
      Pool<MaxPooling>(context, input, padding, output);
    }
    return VEXA_SUCCESS;
  }

 private:
  // For 5 samples, kernel 3, stride 2, dilation 1 and a total padding of 2, the windows start at
  // -1, 1 and 3, which gives {0, 2}, {1, 3} and {3, 2} as first and count.
  std::span<const Taps> TapsAlong(OpContext* context, index_t HeightWidth::*axis, HeightWidth in,
                                  HeightWidth padding, HeightWidth out) const {
    const std::span<Taps> taps = context->Scratch<Taps>(out.*axis);
    const index_t dilation = window_.dilations.*axis;
    for (index_t i = 0; i < out.*axis; ++i) {
      // The padding is the total of both sides. Halving rounds down, so an odd total has its extra
      // sample at the end: 3 puts 1 before.
      const index_t start = i * window_.strides.*axis - padding.*axis / 2;
      const IndexRange inside = IndicesInside(start, dilation, kernel_size_.*axis, in.*axis);
      taps[i] = {start + inside.begin * dilation, inside.size()};
    }
    return taps;
  }

  template <typename Kind>
  void Pool(OpContext* context, Planes<const float> input, HeightWidth padding,
            Planes<float> output) const {
    utils::ThreadPool* pool = context->thread_pool();
    // With one output per plane and a kernel of the input's size, each plane is reduced as a
    // single span and no taps are built. The span ends where the next plane begins, so it relies
    // on planes lying back to back.
    if (output.image_size() == 1 && input.size() == kernel_size_) {
      pool->ParallelFor(input.plane_count(), [&](index_t plane) {
        output.data[plane] = Kind::Global({input.plane(plane), input.plane(plane + 1)});
      });
      return;
    }
    // Both tables are in use together, so the second request for scratch memory must leave the
    // first intact. They are finished before the threads start, which then only read them.
    const auto all_rows =
        TapsAlong(context, &HeightWidth::height, input.size(), padding, output.size());
    const auto all_cols =
        TapsAlong(context, &HeightWidth::width, input.size(), padding, output.size());
    // A task writes to its own output plane alone, so the tasks need no locking. Rows outside and
    // columns inside match the row-major order in which out advances.
    pool->ParallelFor(input.plane_count(), [&](index_t plane) {
      float* out = output.plane(plane);
      for (const Taps rows : all_rows) {
        for (const Taps cols : all_cols) {
          *out++ = PoolWindow<Kind>(input.plane(plane), input.width, rows, cols);
        }
      }
    });
  }

  template <typename Kind>
  float PoolWindow(const float* plane, index_t width, Taps rows, Taps cols) const {
    float result = Kind::kStart;
    for (index_t i = 0; i < rows.count; ++i) {
      // Only the samples that TapsAlong found inside are visited, so neither index needs a bounds
      // test.
      const float* row = plane + (rows.first + i * window_.dilations.height) * width;
      for (index_t j = 0; j < cols.count; ++j) {
        result = Kind::Take(result, row[cols.first + j * window_.dilations.width]);
      }
    }
    return Kind::Finish(result, rows.count * cols.count);
  }
};

}  // namespace

void RegisterPooling(OpRegistry* registry) { registry->Register<PoolingOp>("Pooling"); }

}  // namespace vexa::ops
