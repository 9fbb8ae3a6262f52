#include "tests/vexa/opencl/driver_stand_in.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <numeric>
#include <span>

#include "vexa/runtimes/opencl/core/scrambling.h"
#include "vexa/utils/math.h"

namespace vexa::test {
namespace {

DriverStandIn* driver = nullptr;
std::vector<std::span<char>> mappings;  // of descriptors, until the stand-in ends
std::map<cl_mem, std::span<char>> imported;

OpenCLLibrary& Table() { return const_cast<OpenCLLibrary&>(OpenCLLibrary::Get()); }

cl_int Answer(const void* value, size_t bytes, void* result, size_t* result_bytes) {
  if (result != nullptr) std::memcpy(result, value, bytes);
  if (result_bytes != nullptr) *result_bytes = bytes;
  return CL_SUCCESS;
}

cl_int GetPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t room, void* result,
                       size_t* bytes) {
  const std::string& text = driver->platform_version;
  if (name == CL_PLATFORM_VERSION && !text.empty())
    return Answer(text.c_str(), text.size() + 1, result, bytes);
  return driver->real.clGetPlatformInfo(platform, name, room, result, bytes);
}

cl_int GetDeviceInfo(cl_device_id device, cl_device_info name, size_t room, void* result,
                     size_t* bytes) {
  const std::map<cl_device_info, std::string> texts = {
      {CL_DEVICE_NAME, driver->device_name},
      {CL_DEVICE_VERSION, driver->device_version},
      {CL_DEVICE_EXTENSIONS,
       driver->device_extensions +
           (driver->ion_type == IONType::QUALCOMM_ION ? " cl_qcom_ion_host_ptr" : "")}};
  const std::map<cl_device_info, cl_uint> numbers = {
      {CL_DEVICE_EXT_MEM_PADDING_IN_BYTES_QCOM, DriverStandIn::kIonPadding},
      {CL_DEVICE_PAGE_SIZE_QCOM, 4096},
      {CL_DEVICE_IMAGE_PITCH_ALIGNMENT, DriverStandIn::kPitchAlignment}};
  if (texts.contains(name) && !texts.at(name).empty()) {
    return Answer(texts.at(name).c_str(), texts.at(name).size() + 1, result, bytes);
  }
  if (numbers.contains(name)) return Answer(&numbers.at(name), sizeof(cl_uint), result, bytes);
  if ((name == CL_DEVICE_IMAGE2D_MAX_WIDTH || name == CL_DEVICE_IMAGE2D_MAX_HEIGHT) &&
      !driver->tells_image_sizes) {
    return CL_INVALID_VALUE;
  }
  return driver->real.clGetDeviceInfo(device, name, room, result, bytes);
}

// The real driver would refuse a vendor's properties.
cl_context CreateContext(const cl_context_properties* properties, cl_uint count,
                         const cl_device_id* devices,
                         void (*)(const char*, const void*, size_t, void*), void*, cl_int* error) {
  driver->context_properties.clear();
  for (; properties != nullptr && *properties != 0; ++properties) {
    driver->context_properties.push_back(*properties);
  }
  return driver->context =
             driver->real.clCreateContext(nullptr, count, devices, nullptr, nullptr, error);
}

cl_int EnqueueKernel(cl_command_queue queue, cl_kernel kernel, cl_uint rank, const size_t* offset,
                     const size_t* global, const size_t* local, cl_uint waits,
                     const cl_event* wait_list, cl_event* event) {
  if (std::accumulate(local, local + rank, size_t{1}, std::multiplies()) >
      driver->largest_work_group) {
    return CL_OUT_OF_RESOURCES;
  }
  char symbol[128];
  driver->real.clGetKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, sizeof(symbol), symbol, nullptr);
  driver->launches.push_back(
      {symbol, {offset, offset + rank}, {global, global + rank}, {local, local + rank}});

  // Work groups of one item serve a partial work group too.
  const size_t single[] = {1, 1, 1};
  for (cl_uint axis = 0; axis < rank; ++axis) {
    if (global[axis] % local[axis] != 0 && driver->device_name.starts_with("QUALCOMM"))
      local = single;
  }
  return driver->real.clEnqueueNDRangeKernel(queue, kernel, rank, offset, global, local, waits,
                                             wait_list, event);
}

// ---- Memory ----

template <typename Create>
cl_mem Tracked(cl_int* error, const Create& create) {
  if (driver->objects_until_failure == 0) {
    *error = CL_MEM_OBJECT_ALLOCATION_FAILURE;
    return nullptr;
  }
  --driver->objects_until_failure;
  cl_mem object = create();
  if (object != nullptr) driver->references[object] = 1;
  return object;
}

// The descriptor's bytes as the GPU sees them: through a mapping of its own.
char* MapDescriptor(int fd, size_t bytes) {
  struct stat file = {};
  EXPECT_EQ(fstat(fd, &file), 0);
  EXPECT_GE(static_cast<size_t>(file.st_size), bytes) << "The block is too small.";
  ++driver->objects_in_shared_memory;
  void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return mappings.emplace_back(static_cast<char*>(address), bytes).data();
}

// Turns Qualcomm's record into a plain host pointer.
void ResolveIonRecord(size_t bytes, cl_mem_flags* flags, void** host) {
  if ((*flags & CL_MEM_EXT_HOST_PTR_QCOM) == 0) return;
  const auto* record = static_cast<const cl_mem_ion_host_ptr*>(*host);
  EXPECT_EQ(record->ext_host_ptr.allocation_type, static_cast<cl_uint>(CL_MEM_ION_HOST_PTR_QCOM));
  *flags &= ~CL_MEM_EXT_HOST_PTR_QCOM;
  *host = MapDescriptor(record->ion_filedesc, bytes + DriverStandIn::kIonPadding);
}

cl_mem CreateBuffer(cl_context context, cl_mem_flags flags, size_t bytes, void* host,
                    cl_int* error) {
  ResolveIonRecord(bytes, &flags, &host);
  return Tracked(error,
                 [&] { return driver->real.clCreateBuffer(context, flags, bytes, host, error); });
}

cl_mem CreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                   const cl_image_desc* given, void* host, cl_int* error) {
  cl_image_desc image = *given;
  const size_t bytes = image.image_row_pitch * image.image_height;
  ResolveIonRecord(bytes, &flags, &host);
  if (image.buffer != nullptr) {
    EXPECT_GE(imported.at(image.buffer).size(), bytes);
    host = imported.at(std::exchange(image.buffer, nullptr)).data();
    flags = CL_MEM_USE_HOST_PTR;
  }
  const size_t pixel_bytes = format->image_channel_data_type == CL_HALF_FLOAT ? 8 : 16;
  EXPECT_EQ(image.image_row_pitch % (DriverStandIn::kPitchAlignment * pixel_bytes), 0u);
  return Tracked(error, [&] {
    return driver->real.clCreateImage(context, flags, format, &image, host, error);
  });
}

cl_int GetImagePitch(cl_device_id, size_t width, size_t, const cl_image_format*,
                     cl_image_pitch_info_qcom, size_t, void* result, size_t* bytes) {
  const size_t pitch = RoundUp(width, DriverStandIn::kPitchAlignment) * sizeof(cl_float4);
  return Answer(&pitch, sizeof(pitch), result, bytes);
}

cl_mem ImportMemory(cl_context context, cl_mem_flags flags,
                    const cl_import_properties_arm* properties, void* fd, size_t bytes,
                    cl_int* error) {
  EXPECT_EQ(properties[1], CL_IMPORT_TYPE_DMA_BUF_ARM);
  char* host = MapDescriptor(*static_cast<int*>(fd), bytes);
  cl_mem buffer = CreateBuffer(context, flags | CL_MEM_USE_HOST_PTR, bytes, host, error);
  imported[buffer] = {host, bytes};
  return buffer;
}

void WatchMemory(OpenCLLibrary& table) {
  table.clCreateBuffer = CreateBuffer;
  table.clCreateImage = CreateImage;
  table.clGetDeviceImageInfoQCOM = GetImagePitch;
  table.clGetExtensionFunctionAddressForPlatform = [](cl_platform_id, const char*) {
    return driver->ion_type == IONType::MTK_ION ? reinterpret_cast<void*>(ImportMemory) : nullptr;
  };
  table.clRetainMemObject = [](cl_mem object) {
    ++driver->references[object];
    return driver->real.clRetainMemObject(object);
  };
  table.clReleaseMemObject = [](cl_mem object) {
    if (--driver->references[object] <= 0) driver->references.erase(object);
    return driver->real.clReleaseMemObject(object);
  };
  table.clEnqueueMapBuffer = [](auto... arguments) -> void* {
    ++driver->maps;
    if (!driver->fail_mapping) return driver->real.clEnqueueMapBuffer(arguments...);
    *std::get<sizeof...(arguments) - 1>(std::tuple(arguments...)) = CL_MAP_FAILURE;
    return nullptr;
  };
}

}  // namespace

DriverStandIn::DriverStandIn() : real(OpenCLLibrary::Get()) {
  driver = this;
  OpenCLLibrary& table = Table();
  table.clGetPlatformInfo = GetPlatformInfo;
  table.clGetDeviceInfo = GetDeviceInfo;
  table.clCreateContext = CreateContext;
  table.clEnqueueNDRangeKernel = EnqueueKernel;
  table.clCreateProgramWithSource = [](auto... arguments) {
    ++driver->compiled_sources;
    return driver->real.clCreateProgramWithSource(arguments...);
  };
  table.clCreateProgramWithBinary = [](auto... arguments) {
    ++driver->loaded_binaries;
    return driver->real.clCreateProgramWithBinary(arguments...);
  };
  table.clSetKernelArg = [](auto... arguments) {
    ++driver->arguments_set;
    return driver->real.clSetKernelArg(arguments...);
  };
  WatchMemory(table);
}

DriverStandIn::~DriverStandIn() {
  Table() = real;
  for (const std::span<char> mapping : std::exchange(mappings, {}))
    munmap(mapping.data(), mapping.size());
  imported.clear();
}

std::vector<RecordedLaunch> DriverStandIn::LaunchesOf(const std::string& kernel) const {
  std::vector<RecordedLaunch> found;
  for (const RecordedLaunch& launch : launches) {
    if (launch.kernel == ScrambleKernelSymbol(kernel)) found.push_back(launch);
  }
  return found;
}

}  // namespace vexa::test
