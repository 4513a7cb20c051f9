// The run-time's text-file output: a file created new and written line by
// line in the program's 8-bit code page, every line ended by CR LF. Every
// failure raises base::EInOutError with the Windows error number of its
// cause, so its message is the run-time's text for that code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class File;

class TextFileWriter {
public:
    // Creates the file (replacing an existing one).
    explicit TextFileWriter(const std::string& fileName);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Writes the bytes of line followed by CR LF. A write that cannot place
    // every byte fails with 101 ("Disk full").
    void WriteLine(const std::string& line);
    // Closes the file. Every line reached the system when it was written, so
    // its failure was raised then. Closing twice does nothing.
    void Close();

private:
    [[noreturn]] void Fail(std::uint32_t windowsError) const;
    std::string fileName_;
    std::unique_ptr<File> file_;
    std::uint64_t written_ = 0;
};

// The run-time's code for a write that could not place all its bytes.
inline constexpr int IN_OUT_DISK_FULL = 101;

}  // namespace platform
