// The last argument of a fuzzer is its corpus, which starts as the target's seeds.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/fuzz/awkward_values.h"

namespace {

// The OpenCL compiler takes the fatal signals for itself, and a finding would then end the process
// without a report.
void give_signal_back_to_fuzzer(int signal) {
  static std::map<int, struct sigaction> handlers;
  const auto [entry, is_new] = handlers.try_emplace(signal);
  sigaction(signal, is_new ? nullptr : &entry->second, is_new ? &entry->second : nullptr);
}

}  // namespace

extern "C" {

size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t capacity);

int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::filesystem::path corpus = (*argv)[*argc - 1];
  if (!is_directory(corpus)) return 0;
  for (const auto& [name, bytes] : fuzz::seeds()) {
    std::ofstream(corpus / name, std::ios::binary) << std::string(bytes.begin(), bytes.end());
  }
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const int signal : {SIGABRT, SIGBUS, SIGILL, SIGSEGV}) give_signal_back_to_fuzzer(signal);
  fuzz::run({data, size});
  return 0;
}

size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t capacity, unsigned seed) {
  fuzz::Random random(seed);
  if (fuzz::below(5, random) == 0) return LLVMFuzzerMutate(data, size, capacity);
  fuzz::Bytes input(data, data + size);
  do {
    fuzz::mutate(input, random);
  } while (fuzz::below(2, random) == 0);
  if (input.empty() || input.size() > capacity) return LLVMFuzzerMutate(data, size, capacity);
  std::ranges::copy(input, data);
  return input.size();
}

}  // extern "C"
