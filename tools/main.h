// How a tool starts: it runs on its arguments, and an exception becomes one line on standard error,
// after the tool's name, and a failed exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

namespace tools {

template <typename Run>
int run_reporting_errors(const char* tool, int argc, char** argv, Run run) {
  try {
    return run(std::span(argv, argc).subspan(1));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", tool, error.what());
    return EXIT_FAILURE;
  }
}

}  // namespace tools
