// The run-time's text-file output: a file created new and written line by
// line in the program's 8-bit code page, every line ended by CR LF. Every
// failure raises base::EInOutError with the Windows error number of its
// cause, so its message is the run-time's text for that code.
//
// The lines go to a temporary file beside the target (its name followed by
// ".tmp"), which replaces the target only when it is closed after writes that
// all succeeded: a full disk or another failure never leaves a half-written
// file under the target's name. A device (such as /dev/full) cannot be
// replaced that way and is written in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class File;

class TextFileWriter {
public:
    // Creates the file (replacing an existing one once it is closed).
    explicit TextFileWriter(const std::string& fileName);
    // Closes the file when that was not done; after a failed write, or while
    // an exception unwinds, the temporary file is removed instead.
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Writes the bytes of line followed by CR LF. A write that cannot place
    // every byte fails with 101 ("Disk full").
    void WriteLine(const std::string& line);
    // Closes the file and gives it its name. Every line reached the system
    // when it was written, so its failure was raised then; a rename that
    // fails raises here. Closing twice does nothing.
    void Close();

private:
    [[noreturn]] void Fail(std::uint32_t windowsError) const;
    void Discard();
    std::string fileName_;
    std::string partName_;  // the temporary file; empty when written in place or done
    std::unique_ptr<File> file_;
    std::uint64_t written_ = 0;
    bool failed_ = false;
    int exceptionsAtStart_ = 0;
};

// The run-time's code for a write that could not place all its bytes.
inline constexpr int IN_OUT_DISK_FULL = 101;

}  // namespace platform
