// The sample host: stands in for a camera service, with files in place of a sensor.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tools/command_line.h"
#include "tools/library_log.h"
#include "tools/main.h"

namespace tools {
namespace {

std::vector<Frame> read_frames(const Options& options) {
  std::vector<Frame> frames;
  for (const std::string& path : options.inputs) {
    frames.push_back(read_frame(path, options.nv12_size));
    // The first frame is compared with itself and passes, so it sets the size for the rest.
    if (frames.back().y.size() != frames[0].y.size()) {
      throw std::runtime_error(path + " is not of the first frame's size");
    }
  }
  return frames;
}

// Changes this process's environment, so it has to run before take_photograph. A QOHDR_TIME_BUDGET
// that the user has set is kept.
void set_up_device(const Options& options) {
  // A desktop's first capture compiles its kernels, which takes longer than a phone would wait.
  setenv("QOHDR_TIME_BUDGET", "1e9", /*replace=*/0);
  if (options.v2) {
    const char* others = std::getenv("QOHDR_PROPERTIES");
    // Puts the product ahead of the user's own properties: "a=b" becomes
    // "ro.build.product=tqr;a=b".
    const std::string properties = "ro.build.product=tqr;" + std::string(others ? others : "");
    setenv("QOHDR_PROPERTIES", properties.c_str(), /*replace=*/1);
  }
}

int run(std::span<char*> arguments) {
  Options options = parse_command_line(arguments);
  if (options.help) return std::fputs(kUsage, stdout) < 0;
  options.burst.frames = read_frames(options);
  set_up_device(options);

  // The lambda limits the log's lifetime to the capture. Were it still alive below, the report
  // printed to standard output would vanish without -v.
  const Photograph photograph = [&] {
    const LibraryLog log(options.verbose);
    return take_photograph(options.burst);
  }();
  if (!write_frame(options.output, photograph.frame)) {
    throw std::runtime_error("cannot write " + options.output);
  }
  std::printf("%s: branch \"%s\", fusion \"%s\"\n", options.output.c_str(),
              photograph.branch().c_str(), photograph.fusion().c_str());
  // Checked after the file is written, so a failed capture still leaves its frame on disk but
  // exits with an error. An unfused frame with result 0 only earns a note and counts as success.
  if (photograph.result != 0) {
    throw std::runtime_error("the capture failed, and the frame came back unfused; -v shows why");
  }
  if (photograph.is_an_input_frame) std::puts("The frame came back unfused; -v shows why.");
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace tools

int main(int argc, char** argv) {
  return tools::run_reporting_errors("qohdr_host", argc, argv, tools::run);
}
