/*
 * Gives CPU operators host copies of constant inputs that they could not read as stored. The entry
 * point walks the graph and picks the weights that CPU operators read as activations. For each one
 * the type and layout are chosen first, then an existing copy is looked up by name, and only if
 * there is none is a new one filled and handed to the workspace. The operator's definition is
 * changed to name the copy, so the graph and the workspace must be used together afterwards.
 */
#include "vexa/flows/cpu/transpose_const.h"

#include <algorithm>

#include "vexa/core/proto/arg_helper.h"

namespace vexa {
namespace {

bool IsReal(DataType dtype) { return dtype == DT_FLOAT || dtype == DT_HALF; }

// Converts the elements, from NHWC to NCHW if `transposed`.
template <typename From, typename To>
void Fill(const Tensor& src, bool transposed, Tensor* dst) {
  const From* from = src.data<From>();
  To* to = dst->mutable_data<To>();
  // One formula serves both cases. Untransposed, there is a single plane of `size()` elements and
  // the index reduces to `p`. Transposed, each plane is one channel of one batch: for NHWC 2x2x2x3
  // there are 6 planes of 4 pixels, and plane 4 is batch 1, channel 1, so its pixel 2 goes from
  // index (4 + 2) * 3 + 1 = 19 to 4 * 4 + 2 = 18.
  const index_t batches = transposed ? src.dim(0) : 1;
  const index_t channels = transposed ? src.dim(3) : 1;
  const index_t pixels = transposed ? src.dim(1) * src.dim(2) : src.size();
  dst->runtime()->thread_pool()->ParallelFor(
      batches * channels, pixels, [=](index_t plane, index_t p) {
        const index_t batch = plane / channels;
        to[plane * pixels + p] =
            static_cast<To>(from[(batch * pixels + p) * channels + plane % channels]);
      });
}

VexaStatus MakeCopy(const Tensor& src, bool transposed, Tensor* copy) {
  VEXA_RETURN_IF_ERROR(copy->runtime()->AllocateBufferForTensor(copy, RENT_PRIVATE));
  // The source may be in GPU memory, so it stays mapped while the host reads it.
  const Tensor::MappingGuard guard(&src);
  // Other types are copied byte for byte, which is enough because they are neither converted nor
  // transposed.
  if (!IsReal(src.dtype())) {
    copy->CopyBytes(src.raw_data(), src.raw_size());
  } else if (src.dtype() == DT_FLOAT) {
    Fill<float, float>(src, transposed, copy);
  } else if (copy->dtype() == DT_FLOAT) {
    Fill<half, float>(src, transposed, copy);
  } else {
    Fill<half, half>(src, transposed, copy);
  }
  return VEXA_SUCCESS;
}

// Anything but float and half keeps its type, as does whatever an integer operator reads.
DataType CopyType(const Tensor& src, const OperatorDef& op_def) {
  const DataType src_dt = src.dtype();
  const DataType dst_dt = OpDataType(op_def);
  if (!IsReal(src_dt) || !IsReal(dst_dt)) return src_dt;
  // A half weight is widened for a float operator, but a float weight is not narrowed for a half
  // one.
  if (dst_dt == DT_HALF) {
    VEXA_REQUIRE(src_dt == DT_HALF, "When dst_dt is DT_HALF, src_dt must be DT_HALF, but ",
                 src.name(), " has data type of ", src_dt);
  }
  return dst_dt;
}

VexaStatus DoTransposeConstForCPU(Workspace* ws, Runtime* runtime, OperatorDef* op_def,
                                  int input_idx) {
  Tensor* src = ws->GetTensor(op_def->input(input_idx));
  const MemoryType src_mem_type = src->memory_type();
  VEXA_REQUIRE(src_mem_type == CPU_BUFFER || src_mem_type == GPU_BUFFER,
               "Only support transform CPU_BUFFER or GPU_BUFFER, but ", src->name(), " has ",
               src_mem_type);
  const DataType dtype = CopyType(*src, *op_def);
  const bool transposed =
      IsReal(dtype) && OpDataFormat(*op_def) == DataFormat::NCHW && src->dim_size() == 4;
  // A host weight that already has the right type and layout is read in place; one on the GPU is
  // copied in any case.
  if (src_mem_type == CPU_BUFFER && dtype == src->dtype() && !transposed) return VEXA_SUCCESS;

  const Shape output_shape = transposed ? TransposeShape(src->shape(), kNhwcToNchw) : src->shape();
  const std::string name = src->name() + "_const_used_by_cpu";
  op_def->set_input(input_idx, name);
  // Another operator, or another input of this one, may have made the copy already. By now the
  // input has its new name, so nothing more is needed.
  if (const Tensor* output = ws->GetTensor(name)) {
    VEXA_REQUIRE(output->shape() == output_shape, name,
                 " should not exist, or it must be of shape ", output_shape);
    return VEXA_SUCCESS;
  }

  auto copy = std::make_unique<Tensor>(runtime, dtype, CPU_BUFFER, output_shape, true, name);
  VEXA_RETURN_IF_ERROR(MakeCopy(*src, transposed, copy.get()));
  ws->AddTensor(name, std::move(copy));
  if (transposed) src->MarkUnused();
  return VEXA_SUCCESS;
}

// The others' further inputs are filters, biases and the like, which have layouts of their own.
int ActivationInputCount(const OperatorDef& op_def) {
  const bool all = op_def.type() == "Eltwise" || op_def.type() == "Concat";
  return all ? op_def.input_size() : std::min(op_def.input_size(), 1);
}

}  // namespace

VexaStatus TransposeConstForCPU(Workspace* ws, Runtime* cpu_runtime, NetDef* net_def) {
  for (OperatorDef& op_def : *net_def->mutable_op()) {
    if (op_def.device_type() != RT_CPU) continue;
    for (int input_idx = 0; input_idx < ActivationInputCount(op_def); ++input_idx) {
      // Inputs that are not weights are left alone here.
      if (!ws->HasWeight(op_def.input(input_idx))) continue;
      VEXA_RETURN_IF_ERROR(DoTransposeConstForCPU(ws, cpu_runtime, &op_def, input_idx));
    }
  }
  return VEXA_SUCCESS;
}

}  // namespace vexa
