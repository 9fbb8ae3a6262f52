// Removes purple fringes from a picture with the library's module, called as a host calls it: once
// to start, once for the frame, in place, and once to end.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include "depurple/depurple.h"
#include "tools/frame.h"
#include "tools/library_log.h"
#include "tools/main.h"

namespace tools {
namespace {

const char kUsage[] = R"(Usage: qohdr_depurple [OPTION]... -o OUTPUT FILE

Removes the purple and blue-violet fringes that a lens leaves along hard edges next to bright
areas. Files that end in .nv12 or .yuv hold packed NV12; all others are images.

  -o, --output FILE   where the corrected picture goes
  --size WxH          of an NV12 input
  --cpu               run the network on the CPU, in single precision, and not on the GPU
  -v, --verbose       show the module's log
  -h, --help          show this text
)";

// nv12_size stays empty without --size; read_frame refuses that for NV12 input and ignores it for
// images.
struct Options {
  std::string input, output;
  cv::Size nv12_size;
  bool cpu = false, verbose = false, help = false;
};

// Throws for anything it can't place, and checks that input and output are present only after the
// loop, so their order is free and --help works alone.
Options parse_command_line(std::span<char*> arguments) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Captures i by reference: taking a value also moves the loop past it, so "-o a.png b.png"
    // gives a.png to the output and leaves b.png as the input. The value isn't inspected, so it
    // may begin with a dash.
    const auto value = [&] {
      if (++i == arguments.size())
        throw std::runtime_error(std::string(argument) + " wants a value");
      return std::string_view(arguments[i]);
    };
    if (argument == "-o" || argument == "--output") {
      options.output = value();
    } else if (argument == "--size") {
      options.nv12_size = parse_nv12_size(value());
    } else if (argument == "--cpu") {
      options.cpu = true;
    } else if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "-h" || argument == "--help") {
      // Reached after every known option, so a dash here means an unknown one. A second FILE lands
      // here too, because input is already filled.
      options.help = true;
    } else if (argument.starts_with('-') || !options.input.empty()) {
      throw std::runtime_error("unknown argument '" + std::string(argument) + "'; see --help");
    } else {
      options.input = argument;
    }
  }
  if (!options.help && (options.input.empty() || options.output.empty())) {
    throw std::runtime_error("an input FILE and -o OUTPUT are needed; see --help");
  }
  return options;
}

// Copies no pixels: the record points into the frame's planes, so the frame must outlive it. The
// frame being const doesn't protect those pixels, and the module's result arrives through these
// pointers.
qohdr::QoImageBuffer record_of(const Frame& frame) {
  const int pitch = static_cast<int>(frame.y.step);
  return {qohdr::QoImageBuffer::kNv12,
          frame.y.cols,
          frame.y.rows,
          {pitch, static_cast<int>(frame.uv.step)},
          {frame.y.data, frame.uv.data}};
}

int run(std::span<char*> arguments) {
  const Options options = parse_command_line(arguments);
  // fputs returns a negative value on failure, so the comparison yields exit code 0 when the text
  // was printed and 1 otherwise.
  if (options.help) return std::fputs(kUsage, stdout) < 0;
  const Frame frame = read_frame(options.input, options.nv12_size);

  // Both outcomes outlive the block and are turned into exceptions only after it. That way
  // deblur_release runs whether or not the start or the network reports failure, and the streams
  // are restored before the picture is written.
  bool processed = false;
  int status = 0;
  {
    // Both streams stay redirected through deblur_release, so what the module prints while it
    // shuts down is hidden as well unless -v is given.
    const LibraryLog log(options.verbose), errors(options.verbose, STDERR_FILENO);
    qoa_deblur::Network network;
    if (options.cpu) network.runtime = vexa::RT_CPU;
    status = qoa_deblur::deblur_init(nullptr, network);
    if (status == 0) {
      qohdr::QoImageBuffer record = record_of(frame);
      // Source and destination are the same record, so the corrected pixels replace those in
      // frame, which write_frame then saves.
      processed = qoa_deblur::deblurProcess(&record, &record);
    }
    qoa_deblur::deblur_release();
  }
  if (status != 0) {
    throw std::runtime_error("the module did not start (status " + std::to_string(status) +
                             "); -v shows why");
  }
  if (!processed) throw std::runtime_error("the network did not run; -v shows why");
  if (!write_frame(options.output, frame))
    throw std::runtime_error("cannot write " + options.output);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace tools

int main(int argc, char** argv) {
  return tools::run_reporting_errors("qohdr_depurple", argc, argv, tools::run);
}
