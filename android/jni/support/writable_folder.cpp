/*
 * Picks the folder for dumps by opening a file for writing in one candidate after another, and
 * keeps the choice for the life of the process.
 */
#include "support/writable_folder.h"

#include "platform/device.h"
#include "support/file.h"

namespace qohdr {
namespace {

std::string choose_folder() {
  for (const std::string& folder :
       {platform::private_folder(),
        platform::device_path("/sdcard/Android/data/com.android.camera/files"),
        platform::device_path("/data/vendor/camera")}) {
    if (!folder.empty() && open_file(folder + "/zerudad_yuv.bin", "w")) return folder;
  }
  // The last resort is returned untried, so writing there can still fail.
  return platform::device_path("/sdcard/DCIM/Camera");
}

}  // namespace

const std::string& getKernelFilePath() {
  static const std::string folder = choose_folder();
  return folder;
}

}  // namespace qohdr
