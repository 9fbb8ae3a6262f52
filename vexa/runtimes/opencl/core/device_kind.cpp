#include "vexa/runtimes/opencl/core/device_kind.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "vexa/utils/logging.h"

namespace vexa {
namespace {

GPUType ParseGpuType(const std::string& name) {
  if (name == "QUALCOMM Adreno(TM)") return GPUType::QUALCOMM_ADRENO;
  if (name.find("Mali") != name.npos) return GPUType::MALI;
  if (name.find("PowerVR") != name.npos) return GPUType::PowerVR;
  return GPUType::UNKNOWN;
}

OpenCLVersion ParseVersionNumber(const std::string& number) {
  using enum OpenCLVersion;
  constexpr std::pair<std::string_view, OpenCLVersion> kVersions[] = {
      {"1.0", CL_VER_1_0}, {"1.1", CL_VER_1_1}, {"1.2", CL_VER_1_2},
      {"2.0", CL_VER_2_0}, {"2.1", CL_VER_2_1}, {"3.0", CL_VER_3_0}};
  for (const auto& [text, version] : kVersions) {
    if (number == text) return version;
  }
  VEXA_LOG(ERROR) << "Do not support OpenCL version: " << number;
  return CL_VER_UNKNOWN;
}

// Year, month and day, from "Date: 04/02/19".
std::optional<std::array<long, 3>> DriverDate(const std::string& platform_version) {
  std::vector<std::string> pieces = Split(ExtractTokenAfter(platform_version, "Date:"), '/');
  if (pieces.size() != 3) return std::nullopt;
  if (pieces[2].size() == 2) pieces[2].insert(0, "20");
  const auto number = [&](int i) { return std::strtol(pieces[i].c_str(), nullptr, 10); };
  return std::array{number(2), number(0), number(1)};
}

}  // namespace

DeviceKind ClassifyDevice(const std::string& name, const std::string& version) {
  // The version reads "OpenCL <number> <whatever the vendor adds>".
  const std::vector<std::string> words = Split(version, ' ');
  DeviceKind kind = {ParseGpuType(name), ParseVersionNumber(words.size() > 1 ? words[1] : ""),
                     name};
  if (kind.gpu_type == GPUType::QUALCOMM_ADRENO) {
    // Every Adreno has the same name; the model is what the vendor adds.
    kind.identity = words.size() > 2 ? version.substr(words[0].size() + words[1].size() + 2) : "";
  }
  return kind;
}

bool IsCachedDriverCompatible(GPUType gpu_type, const std::string& platform_version,
                              const std::string& cached_platform_info) {
  std::vector<std::string> fields = Split(cached_platform_info, ',');
  if (fields.size() < 3) return false;
  std::string& cached_version = fields[2];
  TrimInPlace(&cached_version);
  if (gpu_type != GPUType::QUALCOMM_ADRENO) {
    return !platform_version.empty() && platform_version == cached_version;
  }

  const std::string branch = ExtractTokenAfter(platform_version, "Remote Branch:");
  if (!branch.empty() && branch == ExtractTokenAfter(cached_version, "Remote Branch:")) return true;
  const auto date = DriverDate(platform_version);
  const auto cached_date = DriverDate(cached_version);
  return date && cached_date && *date >= *cached_date;
}

}  // namespace vexa
