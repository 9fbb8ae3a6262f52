/*
 * Finds a folder that can be written to and builds file paths in it. The general search tries to
 * open a probe file in each candidate, in a fixed order, and the log path builds on that search.
 * The kernel path asks only for write permission and tries fewer folders, so the two may settle on
 * different ones.
 */
#include "depurple/utils/paths.h"

#include <unistd.h>

#include <filesystem>

#include "depurple/log.h"
#include "platform/device.h"
#include "support/file.h"

namespace QoDeBlur {
namespace {

using qoa_deblur::log_line;

constexpr char kVendorFolder[] = "/data/vendor/camera";
constexpr char kAppFolder[] = "/data/data/com.android.camera/files";
constexpr char kSharedFolder[] = "/sdcard";

std::string first_writable_folder(const char* probe) {
  const auto takes_probe = [&](const std::string& folder) {
    return qohdr::open_file(folder + "/" + probe, "w") != nullptr;
  };
  for (const char* candidate : {"/data/misc/camera", kVendorFolder, kAppFolder}) {
    if (std::string folder = platform::device_path(candidate); takes_probe(folder)) return folder;
  }
  std::error_code error;
  std::string working_folder = std::filesystem::current_path(error);
  // On an error the path is empty and the probe would land in the root folder, so the error is
  // tested first.
  if (error || !takes_probe(working_folder)) return platform::device_path(kSharedFolder);
  log_line(qoa_deblur::kInfo, "canWritePath = %s", working_folder.c_str());
  return working_folder;
}

}  // namespace

std::string canWritePath() { return first_writable_folder("qodeblur.bin"); }

std::string canWriteScenePath() { return first_writable_folder("deblur_scene.bin"); }

std::string getKernelRepoPath() {
  constexpr char kFile[] = "/DeblurGpuKernelRepo.pb";
  for (const char* candidate : {kVendorFolder, kAppFolder}) {
    const std::string folder = platform::device_path(candidate);
    // access() checks permission without creating anything, unlike the probe.
    if (access(folder.c_str(), W_OK) == 0) return folder + kFile;
  }
  return platform::device_path(kSharedFolder) + kFile;
}

std::string getLogFilePath() {
  const std::string folder = canWritePath();
  // The name is fine to one second, so two calls within the same second give the same path.
  std::string path = folder + qohdr::local_time_text("/deblur_2f6a9c4_%m-%d-%H-%M-%S.log");
  log_line(qoa_deblur::kDebug, "canWritePath:%s,str:%s", folder.c_str(), path.c_str());
  return path;
}

int32_t getFileSize(const std::string& path) {
  const qohdr::File file = qohdr::open_file(path, "rb");
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return -1;
  // The offset at the end is the size; a failed ftell gives -1, which passes through unchanged.
  return static_cast<int32_t>(std::ftell(file.get()));
}

}  // namespace QoDeBlur
