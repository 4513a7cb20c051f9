// A fresh directory below /tmp for one test, removed with everything in it
// when the test ends. Path() ends with a delimiter. The Windows build uses
// the same /tmp, which Wine shows as Z:\tmp, so that Linux programs used as
// independent checks (lnkinfo) see the files too.
#pragma once

#include <filesystem>
#include <random>
#include <fstream>
#include <iterator>
#include <string>

class ScratchDir {
public:
    ScratchDir() {
#ifdef _WIN32
        const std::filesystem::path root = "Z:\\tmp";
#else
        const std::filesystem::path root = "/tmp";
#endif
        std::random_device random;
        for (;;) {
            const std::filesystem::path dir = root / ("vestaro-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(dir)) {
                path_ = (dir / "").string();
                break;
            }
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
        for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored))
            if (e.is_directory(ignored)) std::filesystem::permissions(e.path(), std::filesystem::perms::all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }

    // Writes bytes to a file below the directory and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = path_ + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

private:
    std::string path_;
};

// The whole content of a file ("" when it cannot be read).
inline std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
