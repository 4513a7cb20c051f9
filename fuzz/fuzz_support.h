// Small helpers the fuzz targets share: a scratch directory of the process
// and reading an input as text or in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A directory of this process under the system's temporary directory,
// removed when the process ends normally. Ends in "/".
const std::string& ScratchDirectory();

// Replaces the file with exactly these bytes.
void WriteFile(const std::string& fileName, std::string_view bytes);

// The input split at every occurrence of separator (an input without one is
// a single piece).
std::vector<std::string> SplitInput(std::string_view input, std::string_view separator);

// Takes the first byte of the input as flags (0 for an empty input).
std::uint8_t TakeFlags(const std::uint8_t*& data, std::size_t& size);

}  // namespace fuzz
