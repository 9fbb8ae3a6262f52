/*
 * Formats a message once and sends it to the outputs that its kind calls for. The level check sits
 * in the macros, which ask get_log_level first; write_log filters nothing by level, so the ALWAYS
 * macros get through whatever the property says. The level is one atomic shared by the threads,
 * and no lock here keeps their lines in order.
 */
#include "support/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/device.h"
#include "platform/properties.h"
#include "platform/system_log.h"
#include "support/clock.h"
#include "support/file.h"
#include "support/text.h"
#include "support/version.h"

namespace qohdr {
namespace {

constexpr char kTag[] = "zur_urir_udozazo_zuvuz " QOHDR_REVISION " ";
constexpr char kTextLog[] = "/data/vendor/camera/log_hdr_yuv.txt";

const char* source_tail(const char* file) {
  constexpr size_t kTailLength = 20;
  const size_t length = std::strlen(file);
  // A path of 50 characters is printed from its 31st on; one of 20 or fewer is kept whole.
  return length > kTailLength ? file + length - kTailLength : file;
}

platform::LogPriority priority_of(LogKind kind) {
  if (kind == LogKind::kDebug) return platform::LogPriority::kDebug;
  if (kind == LogKind::kError) return platform::LogPriority::kError;
  return platform::LogPriority::kWarning;
}

}  // namespace

int get_log_level() {
  static std::atomic<int> level = kLogLevelError;
  const std::string text = platform::get_property("persist.vendor.camera.DUVURIVIRE");
  // Text with no leading number stores 0, which is below kLogLevelError and so silences HDR_LOGE
  // too.
  if (!text.empty()) level.store(leading_integer(text), std::memory_order_relaxed);
  return level.load(std::memory_order_relaxed);
}

std::string log_time_text() {
  constexpr int kZoneOffsetSeconds = 8 * 3600;
  const int64_t now = now_us();
  // The offset can pass midnight, hence the remainder: 16:00:00 UTC is 57600 s, plus 28800 gives
  // 86400, which wraps to 0 and prints as 00:00:00.
  const int second = static_cast<int>((now / 1'000'000 + kZoneOffsetSeconds) % (24 * 3600));
  return format_text("%02d:%02d:%02d.%03d", second / 3600, second % 3600 / 60, second % 60,
                     static_cast<int>(now % 1'000'000 / 1000));
}

void write_log(LogKind kind, const char* file, int line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = vformat_text(format, arguments);
  va_end(arguments);
  if (kind == LogKind::kPrint) {
    std::fputs(text.c_str(), stdout);
    return;
  }
  if (kind == LogKind::kDebug) {
    text = format_text("[D][%.20s(%03d)]:%s\n", source_tail(file), line, text.c_str());
  }

  // A debug line is on standard output first; the others are in the system log first.
  const auto to_system_log = [&] {
    if (platform::kHasSystemLog) platform::system_log(priority_of(kind), kTag, text.c_str());
  };
  if (kind != LogKind::kDebug) to_system_log();
  std::printf("%s%s", kTag, text.c_str());
  if (kind == LogKind::kDebug) to_system_log();
  if (kind != LogKind::kFile) return;
  // The line has already gone out as a warning, so a failed open loses just this copy.
  if (const File log = open_file(platform::device_path(kTextLog), "a+")) {
    std::fprintf(log.get(), "%s%s", kTag, text.c_str());
  }
}

}  // namespace qohdr
