// The library holds its OpenCL programs, and the names in them, in a form that does not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

inline constexpr char kProgramKey[] = "q7#Lm2@vXe9!Tz4&Hc0%Rw6^";

// Scrambles the byte at a position of a program's text, and unscrambles it again.
constexpr uint8_t ScrambleProgramByte(uint8_t byte, size_t position) {
  return byte ^ static_cast<uint8_t>(kProgramKey[position % (sizeof kProgramKey - 1)]);
}

std::string UnscrambleProgramText(std::string stored);

// As long as the name and with the same first character, so an identifier stays one. Different
// names give different symbols.
std::string ScrambleKernelSymbol(std::string_view name);

}  // namespace vexa
