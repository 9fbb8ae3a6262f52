// Finds the person in photographs as a capture does: each becomes an NV12 frame, the capture's
// colour conversion makes BGR of it, and the compiled-in segmenter runs on OpenCL.
//
//   qohdr_portrait -o DIR [--rotate DEGREES] [--cpu] [-v] FILE...
//
// writes DIR/NAME.png, the 8-bit mask at the photograph's own size. With --rotate the photograph
// is taken to lie turned by that many degrees counter-clockwise, as a frame of a camera held so
// lies; the capture's rotation then sets it upright for the network and the mask is turned back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bokeh/portrait_segmenter.h"
#include "image/turns.h"
#include "neon/color.h"
#include "tools/frame.h"
#include "tools/library_log.h"

namespace {

constexpr char kUsage[] =
    "usage: qohdr_portrait -o DIR [--rotate 0|90|180|270] [--cpu] [-v] FILE...\n"
    "Writes DIR/NAME.png, the person mask of each photograph at its own size.\n"
    "  --rotate   the photograph lies turned so far counter-clockwise\n"
    "  --cpu      run the network on the CPU, in single precision, and not on OpenCL\n"
    "  -v         show the engine's log\n";

struct Options {
  std::filesystem::path output;
  int rotate = 0;
  bool cpu = false;
  bool verbose = false;
  std::vector<std::string> inputs;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&] {
      if (++i == argc) throw std::runtime_error(argument + " needs a value");
      return std::string(argv[i]);
    };
    if (argument == "-o") {
      options.output = value();
    } else if (argument == "--rotate") {
      options.rotate = std::stoi(value());
      if (options.rotate % 90 != 0 || options.rotate < 0 || options.rotate > 270) {
        throw std::runtime_error("--rotate takes 0, 90, 180 or 270");
      }
    } else if (argument == "--cpu") {
      options.cpu = true;
    } else if (argument == "-v") {
      options.verbose = true;
    } else if (argument.starts_with("-")) {
      throw std::runtime_error("unknown option " + argument);
    } else {
      options.inputs.push_back(argument);
    }
  }
  if (options.output.empty() || options.inputs.empty()) throw std::runtime_error("nothing to do");
  return options;
}

// The mask of one photograph, at its size and in its orientation.
cv::Mat person_mask(qohdr::bokeh::VexaPortraitSegmenter& segmenter, const cv::Mat& photograph,
                    int rotate) {
  // As the camera held at `rotate` degrees would have taken it.
  const cv::Mat frame_image = qohdr::turned_counter_clockwise(photograph, rotate);
  // A frame's sides are even.
  const tools::Frame frame = tools::from_bgr(frame_image(cv::Rect({}, frame_image.size() / 2 * 2)));
  segmenter.SetInput(qohdr::yuv2bgr_neon(frame.y, frame.uv), rotate);
  cv::Mat mask;
  segmenter.Run(mask);
  cv::resize(mask, mask, frame_image.size(), 0, 0, cv::INTER_LINEAR);
  return qohdr::turned_clockwise(mask, rotate);
}

// Messages for the user, one a line.
std::vector<std::string> segment_all(const Options& options) {
  using qohdr::bokeh::ModelConfig;
  const ModelConfig config = {.device = options.cpu ? ModelConfig::kCpu : ModelConfig::kGpu};
  qohdr::bokeh::VexaPortraitSegmenter segmenter(models::photo_net_b184_version1_20190506(), config);
  segmenter.Init();
  if (!segmenter.runs_on(options.cpu ? vexa::RT_CPU : vexa::RT_OPENCL)) {
    return {std::string("the network does not run on ") + (options.cpu ? "the CPU" : "OpenCL")};
  }
  std::filesystem::create_directories(options.output);
  std::vector<std::string> failures;
  for (const std::string& input : options.inputs) {
    const cv::Mat photograph = cv::imread(input, cv::IMREAD_COLOR);
    if (photograph.rows < 2 || photograph.cols < 2) {
      failures.push_back(input + " is not an image");
      continue;
    }
    const std::filesystem::path path =
        options.output / std::filesystem::path(input).stem().concat(".png");
    if (!cv::imwrite(path.string(), person_mask(segmenter, photograph, options.rotate))) {
      failures.push_back("cannot write " + path.string());
    }
  }
  segmenter.release();
  return failures;
}

int run(const Options& options) {
  std::vector<std::string> failures;
  {
    const tools::LibraryLog engine_output(options.verbose, STDOUT_FILENO);
    const tools::LibraryLog engine_errors(options.verbose, STDERR_FILENO);
    failures = segment_all(options);
  }
  for (const std::string& failure : failures) {
    std::fprintf(stderr, "qohdr_portrait: %s\n", failure.c_str());
  }
  return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qohdr_portrait: %s\n%s", error.what(), kUsage);
    return 2;
  }
}
