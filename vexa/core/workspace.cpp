/*
 * Owns a model's tensors by name and fills the weights from the model data. LoadModelTensor makes
 * each weight a slice of one blob if the runtime offers one, or a private copy otherwise, and
 * diffused_buffer_ remembers which. RemoveAndReloadBuffer can later drop replaced weights and turn
 * slices into copies, for which it reads the model data again. The tensor pointers handed out
 * belong to tensor_map_ and are dead once their entry is removed or replaced.
 */
#include "vexa/core/workspace.h"

#include <cstring>
#include <set>

#include "vexa/core/proto/net_def_helper.h"
#include "vexa/parallel/quantize.h"

namespace vexa {
namespace {

std::unique_ptr<Tensor> NewWeight(const ConstTensor& record, DataType dtype, Runtime* runtime) {
  auto tensor = std::make_unique<Tensor>(runtime, dtype, runtime->GetBaseMemoryType(),
                                         ToShape(record.dims()), true, record.name());
  // The scale and zero point describe the stored codes, so they are left out when the values are
  // converted to another type.
  if (dtype == record.data_type()) {
    tensor->SetScale(record.scale());
    tensor->SetZeroPoint(record.zero_point());
  }
  return tensor;
}

std::unique_ptr<Tensor> SliceWeight(const ConstTensor& record, const Buffer& blob,
                                    Runtime* runtime) {
  // A slice shares the stored bytes, so it has to keep the stored type. The record's offset counts
  // from the start of the blob.
  auto tensor = NewWeight(record, record.data_type(), runtime);
  VEXA_THROW_IF_ERROR(
      runtime->AllocateBufferForTensor(tensor.get(), RENT_SLICE, &blob, record.offset()));
  return tensor;
}

// The stored values need not be aligned.
void WidenHalves(const unsigned char* stored, index_t count, float* values) {
  for (index_t i = 0; i < count; ++i) {
    uint16_t bits;
    std::memcpy(&bits, stored + i * sizeof(bits), sizeof(bits));
    values[i] = HalfToFloat(bits);
  }
}

// A private copy in `dtype`: the stored type, float for half, or float or half for 8-bit codes.
std::unique_ptr<Tensor> CopyWeight(const ConstTensor& record, const unsigned char* model_data,
                                   DataType dtype, Runtime* runtime) {
  auto tensor = NewWeight(record, dtype, runtime);
  VEXA_THROW_IF_ERROR(runtime->AllocateBufferForTensor(tensor.get(), RENT_PRIVATE));
  const Tensor::MappingGuard guard(tensor.get());
  const unsigned char* stored = model_data + record.offset();
  const auto dequantize = [&](auto* values) {
    Dequantize(runtime->thread_pool(), stored, tensor->size(), record.scale(), record.zero_point(),
               values);
  };

  // The order matters: equal types are copied byte for byte, half to half included; other stored
  // halves are widened; what remains is taken as 8-bit codes.
  if (dtype == record.data_type()) {
    tensor->CopyBytes(stored, tensor->raw_size());
  } else if (record.data_type() == DT_HALF) {
    WidenHalves(stored, tensor->size(), tensor->mutable_data<float>());
  } else if (dtype == DT_FLOAT) {
    dequantize(tensor->mutable_data<float>());
  } else {
    dequantize(tensor->mutable_data<half>());
  }
  return tensor;
}

// The type that a copied weight is given.
DataType CopyType(const NetDef& net_def, const ConstTensor& record, const Runtime& runtime) {
  const DataType dtype = runtime.GetComputeDataType(net_def, record);
  // In a model that is not itself quantized, a quantized weight whose compute type is DT_UINT8
  // becomes DT_FLOAT, so its codes are turned into real values. A compute type of DT_HALF is left
  // as it is.
  const bool dequantized = record.quantized() && !IsQuantizedModel(net_def);
  return dequantized && dtype == DT_UINT8 ? DT_FLOAT : dtype;
}

}  // namespace

Workspace::~Workspace() { VEXA_VLOG(1) << "Destroy Workspace"; }

Tensor* Workspace::GetTensor(const std::string& name) const {
  if (const auto found = tensor_map_.find(name); found != tensor_map_.end()) {
    return found->second.get();
  }
  VEXA_VLOG(1) << "Tensor " << name << " does not exist.";
  return nullptr;
}

bool Workspace::HasWeight(const std::string& name) const {
  // Testing for presence first keeps a null result of GetTensor from being followed.
  return HasTensor(name) && GetTensor(name)->is_weight();
}

std::vector<std::string> Workspace::Tensors() const {
  std::vector<std::string> names;
  for (const auto& [name, tensor] : tensor_map_) names.push_back(name);
  return names;
}

Tensor* Workspace::CreateTensor(const std::string& name, Runtime* runtime, DataType dtype,
                                bool is_weight, MemoryType mem_type,
                                BufferContentType content_type) {
  // An existing tensor is returned as it is, whatever type, memory or content type was asked for.
  if (HasTensor(name)) {
    VEXA_VLOG(3) << "Tensor " << name << " already exists. Skipping.";
    return GetTensor(name);
  }
  VEXA_VLOG(3) << "Creating Tensor " << name;
  if (mem_type == MEMORY_NONE) mem_type = runtime->GetUsedMemoryType();
  return AddTensor(name, std::make_unique<Tensor>(runtime, dtype, mem_type, Shape(), is_weight,
                                                  name, content_type));
}

Tensor* Workspace::AddTensor(const std::string& name, std::unique_ptr<Tensor> tensor) {
  VEXA_REQUIRE(tensor_map_.count(name) == 0, "tensor has exist: ", name);
  return (tensor_map_[name] = std::move(tensor)).get();
}

void Workspace::RemoveUnusedBuffer() {
  std::erase_if(tensor_map_, [](const auto& entry) { return entry.second->unused(); });
}

VexaStatus Workspace::LoadModelTensor(const NetDef& net_def, Runtime* runtime,
                                      const unsigned char* model_data, index_t model_data_size) {
  // No pointer and no size together mean a model without weights; if only one of them is missing,
  // the check below refuses it.
  if (model_data == nullptr && model_data_size == 0) {
    VEXA_LOG(WARNING) << "Model has no weight, ignoring loading model tensor";
    return VEXA_SUCCESS;
  }
  VEXA_REQUIRE(model_data != nullptr && model_data_size > 0);
  VEXA_LATENCY_LOGGER(1, "Load model tensors");
  const index_t valid_data_size = GetModelValidSize(net_def);
  VEXA_VLOG(3) << "Model valid data size: " << valid_data_size;
  VEXA_REQUIRE(valid_data_size <= model_data_size, valid_data_size, " should be smaller than ",
               model_data_size);

  const std::unique_ptr<Buffer> blob =
      runtime->MakeSliceBuffer(net_def, model_data, valid_data_size);
  diffused_buffer_ = blob == nullptr;
  for (const ConstTensor& record : net_def.tensors()) {
    VEXA_LATENCY_LOGGER(2, "Load tensor ", record.name());
    VEXA_VLOG(3) << "Tensor name: " << record.name() << ", data type: " << record.data_type()
                 << ", shape: " << MakeString(record.dims());
    // Assignment replaces a tensor of the same name, so the last record with a name wins.
    tensor_map_[record.name()] =
        diffused_buffer_
            ? CopyWeight(record, model_data, CopyType(net_def, record, *runtime), runtime)
            : SliceWeight(record, *blob, runtime);
  }
  return VEXA_SUCCESS;
}

VexaStatus Workspace::RemoveAndReloadBuffer(const NetDef& net_def, const unsigned char* model_data,
                                            Runtime* runtime) {
  std::set<std::string> read;
  std::set<std::string> read_on_cpu;
  for (const OperatorDef& op : net_def.op()) {
    read.insert(op.input().begin(), op.input().end());
    if (op.device_type() == RT_CPU) read_on_cpu.insert(op.input().begin(), op.input().end());
  }

  for (const ConstTensor& record : net_def.tensors()) {
    const std::string& name = record.name();
    // Names that were already dropped, or that belong to a tensor that is not a weight, are left
    // alone.
    if (!HasWeight(name)) continue;
    // One operator may have replaced a weight that another still reads.
    if (GetTensor(name)->unused() && !read.contains(name)) {
      RemoveTensor(name);
    } else if (read_on_cpu.contains(name) && GetTensor(name)->dtype() == DT_HALF) {
      // A half weight that some CPU operator reads is rebuilt as float from the model data, for
      // its other readers too, since they share one tensor. This case comes before the slice case,
      // which would keep the stored type.
      tensor_map_[name] = CopyWeight(record, model_data, DT_FLOAT, runtime);
    } else if (!diffused_buffer_) {
      // Slices become private copies in their stored type and no longer rest on the blob. Weights
      // that were copied at loading have their own memory already and stay as they are.
      tensor_map_[name] = CopyWeight(record, model_data, record.data_type(), runtime);
    }
  }
  return VEXA_SUCCESS;
}

VexaStatus Workspace::AddQuantizeInfoForOutputTensor(const NetDef& net_def, Runtime* runtime) {
  if (runtime->GetRuntimeType() != RT_CPU) return VEXA_SUCCESS;
  for (const OperatorDef& op : net_def.op()) {
    VEXA_VLOG(2) << "Add quantize info for op: " << op.name();
    // Entries pair with outputs by index, hence the equal sizes; an operator without entries
    // leaves its outputs unchanged.
    VEXA_REQUIRE(op.quantize_info().empty() || op.quantize_info().size() == op.output().size(),
                 "quantize info size must be equal to output size or empty");
    for (int i = 0; i < op.quantize_info_size(); ++i) {
      const QuantizeActivationInfo& info = op.quantize_info(i);
      // The output tensors must have been created before this runs, as their fields are set
      // directly.
      Tensor* tensor = GetTensor(op.output(i));
      tensor->SetScale(info.scale());
      tensor->SetZeroPoint(info.zero_point());
      tensor->SetMinVal(info.float_field_3());
      tensor->SetMaxVal(info.float_field_4());
    }
  }
  return VEXA_SUCCESS;
}

}  // namespace vexa
