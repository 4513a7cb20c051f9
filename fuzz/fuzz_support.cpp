/*
 * Gives fuzz targets one scratch directory for the process, plus a file writer that throws on
 * failure, an input splitter and a one-byte flag reader. The directory comes from a function-local
 * static Scratch: it is made on the first call and removed when that object is destroyed at normal
 * exit.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fuzz {
namespace {

class Scratch {
public:
    Scratch() {
        // The process id keeps concurrent fuzz processes apart. A directory left by an earlier
        // process with the same id is cleared first.
        path_ = std::filesystem::temp_directory_path() / ("vestaro-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        text_ = path_.string() + "/";
    }
    ~Scratch() {
        // The error_code overload keeps the destructor from throwing during exit.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Text() const { return text_; }

private:
    std::filesystem::path path_;
    std::string text_;
};

}  // namespace

const std::string& ScratchDirectory() {
    static const Scratch scratch;
    return scratch.Text();
}

void WriteFile(const std::string& fileName, std::string_view bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + fileName);
}

// An empty piece is kept wherever separators touch or end the input, e.g. "a|b|" split at "|"
// gives "a", "b" and "".
std::vector<std::string> SplitInput(std::string_view input, std::string_view separator) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t at = input.find(separator);
        if (at == std::string_view::npos) {
            pieces.emplace_back(input);
            return pieces;
        }
        pieces.emplace_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
}

std::uint8_t TakeFlags(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    // Advances the caller's pointer and shrinks its size, so the target then sees only the bytes
    // after the flags.
    ++data;
    --size;
    return flags;
}

}  // namespace fuzz
