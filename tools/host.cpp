// The sample host: stands in for a camera service, with files in place of a sensor.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>

#include "tools/command_line.h"
#include "tools/library_log.h"

namespace tools {
namespace {

bool is_nv12(const std::string& path) { return path.ends_with(".nv12") || path.ends_with(".yuv"); }

std::streamsize bytes_of(const cv::Mat& plane) { return plane.total() * plane.elemSize(); }

Frame read_nv12(const std::string& path, cv::Size size) {
  if (size.empty()) throw std::runtime_error("--size is needed for " + path);
  const Frame frame = {cv::Mat(size, CV_8UC1), cv::Mat(size / 2, CV_8UC2)};
  std::ifstream file(path, std::ios::binary);
  for (cv::Mat plane : {frame.y, frame.uv}) file.read(plane.ptr<char>(), bytes_of(plane));
  if (!file || file.peek() != EOF)
    throw std::runtime_error(path + " is not NV12 of the given size");
  return frame;
}

// An odd last row or column is dropped.
Frame read_image(const std::string& path) {
  const cv::Mat picture = cv::imread(path);
  if (picture.rows < 2 || picture.cols < 2) throw std::runtime_error(path + " is not an image");
  return from_bgr(picture(cv::Rect({}, picture.size() / 2 * 2)));
}

std::vector<Frame> read_frames(const Options& options) {
  std::vector<Frame> frames;
  for (const std::string& path : options.inputs) {
    if (!std::ifstream(path)) throw std::runtime_error("cannot read " + path);
    frames.push_back(is_nv12(path) ? read_nv12(path, options.nv12_size) : read_image(path));
    if (frames.back().y.size() != frames[0].y.size()) {
      throw std::runtime_error(path + " is not of the first frame's size");
    }
  }
  return frames;
}

bool write_frame(const std::string& path, const Frame& frame) {
  if (!is_nv12(path)) return cv::haveImageWriter(path) && cv::imwrite(path, to_bgr(frame));
  std::ofstream file(path, std::ios::binary);
  for (const cv::Mat& plane : {frame.y.clone(), frame.uv.clone()}) {
    file.write(plane.ptr<char>(), bytes_of(plane));
  }
  return file.flush().good();
}

void set_up_device(const Options& options) {
  // A desktop's first capture compiles its kernels, which takes longer than a phone would wait.
  setenv("QOHDR_TIME_BUDGET", "1e9", /*replace=*/0);
  if (options.v2) {
    const char* others = std::getenv("QOHDR_PROPERTIES");
    const std::string properties = "ro.build.product=tqr;" + std::string(others ? others : "");
    setenv("QOHDR_PROPERTIES", properties.c_str(), /*replace=*/1);
  }
}

int run(std::span<char*> arguments) {
  Options options = parse_command_line(arguments);
  if (options.help) return std::fputs(kUsage, stdout) < 0;
  options.burst.frames = read_frames(options);
  set_up_device(options);

  const Photograph photograph = [&] {
    const LibraryLog log(options.verbose);
    return take_photograph(options.burst);
  }();
  if (!write_frame(options.output, photograph.frame)) {
    throw std::runtime_error("cannot write " + options.output);
  }
  std::printf("%s: branch \"%s\", fusion \"%s\"\n", options.output.c_str(),
              photograph.branch().c_str(), photograph.fusion().c_str());
  if (photograph.result != 0) {
    throw std::runtime_error("the capture failed, and the frame came back unfused; -v shows why");
  }
  if (photograph.is_an_input_frame) std::puts("The frame came back unfused; -v shows why.");
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace tools

int main(int argc, char** argv) {
  try {
    return tools::run(std::span(argv, argc).subspan(1));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qohdr_host: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
