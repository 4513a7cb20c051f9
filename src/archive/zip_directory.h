// An archive's central directory as the component reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TFileStream;
}

namespace archive {

// One central-directory record: its fixed fields (the 42 bytes after the
// signature), name, extra field and comment, and whether it is encrypted.
struct TZipDirEntry {
    std::uint16_t VersionMadeBy = 0;
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flag = 0;
    std::uint16_t ComprMethod = 0;
    std::uint32_t ModifDateTime = 0;
    std::uint32_t CRC32 = 0;
    std::uint32_t ComprSize = 0;
    std::uint32_t UncomprSize = 0;
    std::uint16_t FileNameLength = 0;
    std::uint16_t ExtraFieldLength = 0;
    std::uint16_t FileCommentLen = 0;
    std::uint16_t StartOnDisk = 0;
    std::uint16_t IntFileAttrib = 0;
    std::uint32_t ExtFileAttrib = 0;
    std::uint32_t RelOffLocalHdr = 0;
    std::string FileName;
    std::string ExtraData;
    std::string FileComment;
    bool Encrypted = false;

    bool IsDirOnly() const;
};

// OEM (code page 850) text to the ANSI code page (Windows-1252).
std::string OemToAnsi(const std::string& text);

// Whether a record's name and comment are stored in the OEM code page.
bool StoredAsOem(std::uint16_t versionMadeBy, bool forceOem, bool autoDetect);

// Reads the central directory of one archive file, record by record. Every
// step answers 0 or the number of the message that describes the failure.
class TZipDirectoryReader {
public:
    TZipDirectoryReader();
    ~TZipDirectoryReader();

    int Open(const std::string& fileName);  // 11002 when the file cannot be opened
    // Finds the end record (at the end, else by a backward search over the
    // last 65557 bytes) and positions at the first record. Warnings found on
    // the way (10203, 10204) are collected.
    int LocateDirectory();
    int ReadEntry(TZipDirEntry& entry);

    bool Spanned() const { return spanned_; }
    int EntryCount() const { return entryCount_; }
    const std::string& Comment() const { return comment_; }
    const std::vector<int>& Warnings() const { return warnings_; }

private:
    std::unique_ptr<platform::TFileStream> file_;
    bool spanned_ = false;
    int entryCount_ = 0;
    std::string comment_;
    std::vector<int> warnings_;
};

}  // namespace archive
