/*
 * Answers where files lie, where cached programs may go, and how captures and kernels are to run.
 * Away from a phone, environment variables steer the answers. On Android desktop_setting returns
 * empty text, so the built-in defaults hold.
 */
#include "platform/device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/environment.h"

namespace platform {
namespace {

// A phone's behaviour never depends on the environment.
std::string desktop_setting([[maybe_unused]] const char* name) {
#ifndef __ANDROID__
  return environment_variable(name);
#else
  return {};
#endif
}

std::string cache_parent() {
#ifndef __ANDROID__
  // A set QOHDR_ROOT wins over the user's cache folders, so that the cache stays under that root.
  if (desktop_setting("QOHDR_ROOT").empty()) {
    if (std::string cache = desktop_setting("XDG_CACHE_HOME"); !cache.empty()) return cache;
    if (std::string home = desktop_setting("HOME"); !home.empty()) return home + "/.cache";
  }
#endif
  return device_path("/data/vendor/camera");
}

bool is_private(const std::string& folder) {
  struct stat status;
  // lstat does not follow links, so a symbolic link fails S_ISDIR even if it leads to a folder.
  return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string device_path(std::string_view path) {
  return desktop_setting("QOHDR_ROOT").append(path);
}

std::string private_folder() {
  const std::string parent = cache_parent();
  std::error_code ignored;
  std::filesystem::create_directories(parent, ignored);
  const std::string folder = parent + "/qohdr-programs";
  // The result is ignored because the folder may exist already; is_private then judges an old, a
  // new and a missing folder alike.
  mkdir(folder.c_str(), S_IRWXU);
  return is_private(folder) ? folder : std::string();
}

double time_budget_seconds() {
  constexpr double kDefaultSeconds = 3;
  const std::string text = desktop_setting("QOHDR_TIME_BUDGET");
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Text without a number leaves end at its start, and NaN fails the comparison, so both give 3.
  // Zero is accepted.
  return end != text.c_str() && seconds >= 0 ? seconds : kDefaultSeconds;
}

bool portable_kernels() { return desktop_setting("QOHDR_PORTABLE_KERNELS") == "1"; }

}  // namespace platform
