#include "vexa/runtimes/opencl/core/scrambling.h"

namespace vexa {

std::string UnscrambleProgramText(std::string stored) {
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = ScrambleProgramByte(stored[i], i);
  return stored;
}

std::string ScrambleKernelSymbol(std::string_view name) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  constexpr size_t kOffset = 29;

  std::string symbol(name);
  for (size_t p = 1; p < symbol.size(); ++p) {
    if (const size_t index = kAlphabet.find(symbol[p]); index != kAlphabet.npos) {
      symbol[p] = kAlphabet[(p - 1 + index + kOffset) % kAlphabet.size()];
    }
  }
  return symbol;
}

}  // namespace vexa
