#include "archive/zip_directory.h"

#include <algorithm>
#include <limits>

#include "archive/zip_messages.h"
#include "base/exception.h"
#include "base/little_endian.h"
#include "base/streams.h"
#include "platform/file_stream.h"

namespace archive {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kSpanSignature = 0x08074B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::int64_t kEndRecordSize = 22;
constexpr std::int64_t kCentralHeaderSize = 46;
constexpr std::int64_t kEndSearchSize = 65557;  // end record + the longest comment

// Zip64 end-of-central-directory locator, the 20 bytes right before the
// classic end record:
//   0  signature 0x07064B50
//   4  number of the disk holding the zip64 end record (32 bits)
//   8  offset of the zip64 end record (64 bits)
//   16 total number of disks (32 bits)
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::int64_t kZip64LocatorSize = 20;
// Zip64 end-of-central-directory record (fixed part, 56 bytes):
//   0  signature 0x06064B50
//   4  size of the rest of the record (64 bits)
//   12 version made by, 14 version needed (16 bits each)
//   16 number of this disk, 20 disk where the directory starts (32 bits each)
//   24 entries on this disk, 32 entries in all (64 bits each)
//   40 size of the central directory, 48 its offset (64 bits each)
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::int64_t kZip64EndSize = 56;
// Zip64 extended information extra field (id 1): the 64-bit values of the
// fixed fields stored as all ones, in this order: uncompressed size,
// compressed size, local header offset (the disk number is not needed).
constexpr std::uint16_t kZip64ExtraId = 1;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

std::uint16_t Get16(const std::uint8_t* p) { return base::GetLE<std::uint16_t>(p); }
std::uint32_t Get32(const std::uint8_t* p) { return base::GetLE<std::uint32_t>(p); }
std::uint64_t Get64(const std::uint8_t* p) { return base::GetLE<std::uint64_t>(p); }

bool ReadExactly(base::TStream& stream, void* buffer, std::int64_t count) {
    return count == 0 || stream.Read(buffer, count) == count;
}

bool ReadText(base::TStream& stream, std::size_t length, std::string& text) {
    text.assign(length, '\0');
    return ReadExactly(stream, text.data(), static_cast<std::int64_t>(length));
}

// Code page 850, bytes 128 to 255, as Unicode.
constexpr std::uint16_t kOem850[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x192,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0xC1, 0xC2, 0xC0, 0xA9, 0x2563, 0x2551, 0x2557, 0x255D, 0xA2, 0xA5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0xE3, 0xC3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x131, 0xCD, 0xCE, 0xCF, 0x2518, 0x250C, 0x2588, 0x2584, 0xA6, 0xCC, 0x2580,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0x2017, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x25A0, 0xA0,
};

// The nearest Windows-1252 character for a code page 850 character.
char AnsiFor(std::uint16_t unicode) {
    if (unicode < 0x100) return static_cast<char>(unicode);
    switch (unicode) {
        case 0x192: return static_cast<char>(0x83);
        case 0x131: return 'i';
        case 0x2017: return '_';
        case 0x2502: case 0x2551: return '|';
        case 0x2500: case 0x2550: return '-';
        case 0x2591: case 0x2592: case 0x2593: case 0x2588: case 0x2584: case 0x2580: case 0x25A0: return '#';
        default: return '+';  // the corners and crossings of the box drawings
    }
}

// Replaces the fixed fields stored as all ones by the values of the entry's
// zip64 extra field, where those fit the fields.
void ApplyZip64Extra(TZipDirEntry& entry) {
    std::uint32_t* saturable[] = {&entry.UncomprSize, &entry.ComprSize, &entry.RelOffLocalHdr};
    const auto* extra = reinterpret_cast<const std::uint8_t*>(entry.ExtraData.data());
    std::size_t at = 0;
    while (at + 4 <= entry.ExtraData.size()) {
        const std::uint16_t id = Get16(extra + at);
        const std::size_t size = Get16(extra + at + 2);
        const std::size_t end = std::min(entry.ExtraData.size(), at + 4 + size);
        if (id == kZip64ExtraId) {
            std::size_t value = at + 4;
            for (std::uint32_t* field : saturable) {
                if (*field != kSaturated32) continue;
                if (value + 8 > end) break;
                const std::uint64_t wide = Get64(extra + value);
                if (wide < kSaturated32) *field = static_cast<std::uint32_t>(wide);
                value += 8;
            }
            return;
        }
        at = end;
    }
}

}  // namespace

bool TZipDirEntry::IsDirOnly() const {
    return !FileName.empty() && (FileName.back() == '/' || FileName.back() == '\\') && UncomprSize == 0;
}

std::string OemToAnsi(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128) c = AnsiFor(kOem850[byte - 128]);
    }
    return out;
}

bool StoredAsOem(std::uint16_t versionMadeBy, bool forceOem, bool autoDetect) {
    const int host = versionMadeBy >> 8;
    const int version = versionMadeBy & 0xFF;
    return forceOem || host == 6 || (host == 11 && version == 50) || (host == 0 && autoDetect);
}

TZipDirectoryReader::TZipDirectoryReader() = default;
TZipDirectoryReader::~TZipDirectoryReader() = default;

int TZipDirectoryReader::Open(const std::string& fileName) {
    try {
        file_ = std::make_unique<platform::TFileStream>(fileName, platform::FileMode::OpenRead);
    } catch (const base::EStreamError&) {
        return DS_FileOpen;
    }
    return 0;
}

int TZipDirectoryReader::LocateDirectory() {
    platform::TFileStream& file = *file_;
    const std::int64_t size = file.Size();
    if (size > 0xFFFFFFFFLL) return LI_FileTooBig;
    std::uint8_t head[8];
    spanned_ = ReadExactly(file, head, 8) && Get32(head) == kSpanSignature && Get32(head + 4) == kLocalSignature;
    if (size < kEndRecordSize) return DS_NoValidZip;

    const std::int64_t tailSize = std::min(size, kEndSearchSize);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailSize));
    file.SetPosition(size - tailSize);
    if (!ReadExactly(file, tail.data(), tailSize)) return LI_ReadZipError;
    std::int64_t at = tailSize - kEndRecordSize;
    if (Get32(&tail[at]) != kEndSignature) {
        at = -1;
        for (std::int64_t i = tailSize - kEndRecordSize; i >= 0; --i)
            if (Get32(&tail[i]) == kEndSignature) {
                at = i;
                break;
            }
        if (at < 0) return DS_NoValidZip;
    }
    const std::uint8_t* end = &tail[at];
    std::uint64_t entryCount = Get16(end + 10);
    std::uint64_t directorySize = Get32(end + 12);
    std::uint64_t directoryOffset = Get32(end + 16);
    const std::size_t commentLength = Get16(end + 20);
    const std::size_t commentStart = static_cast<std::size_t>(at + kEndRecordSize);
    const std::size_t commentEnd = std::min(tail.size(), commentStart + commentLength);
    comment_.assign(tail.begin() + commentStart, tail.begin() + commentEnd);
    if (std::any_of(tail.begin() + commentEnd, tail.end(), [](std::uint8_t b) { return b != 0; }))
        warnings_.push_back(LI_GarbageAtEOF);

    // The directory ends where the end record begins: the zip64 one when a
    // locator stands before the classic record.
    std::int64_t endPosition = size - tailSize + at;
    if (at >= kZip64LocatorSize && Get32(&tail[at - kZip64LocatorSize]) == kZip64LocatorSignature) {
        const std::int64_t locatorPosition = endPosition - kZip64LocatorSize;
        const std::uint64_t recorded = Get64(&tail[at - kZip64LocatorSize + 8]);
        std::uint8_t record[kZip64EndSize];
        // Data placed before the archive moves the record from its recorded
        // offset; then it is found right before the locator.
        std::int64_t recordPosition = -1;
        for (const std::int64_t candidate : {static_cast<std::int64_t>(std::min<std::uint64_t>(recorded, size)),
                                             locatorPosition - kZip64EndSize}) {
            if (candidate < 0 || candidate + kZip64EndSize > locatorPosition) continue;
            file.SetPosition(candidate);
            if (ReadExactly(file, record, kZip64EndSize) && Get32(record) == kZip64EndSignature) {
                recordPosition = candidate;
                break;
            }
        }
        if (recordPosition < 0) return DS_NoValidZip;
        entryCount = Get64(record + 32);
        directorySize = Get64(record + 40);
        directoryOffset = Get64(record + 48);
        endPosition = recordPosition;
    }
    if (entryCount > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
        directorySize > static_cast<std::uint64_t>(endPosition))
        return DS_NoValidZip;
    entryCount_ = static_cast<int>(entryCount);
    const std::int64_t directoryPosition = endPosition - static_cast<std::int64_t>(directorySize);
    if (static_cast<std::uint64_t>(directoryPosition) != directoryOffset) warnings_.push_back(LI_WrongZipStruct);
    file.SetPosition(directoryPosition);
    return 0;
}

int TZipDirectoryReader::ReadEntry(TZipDirEntry& entry) {
    platform::TFileStream& file = *file_;
    std::uint8_t h[kCentralHeaderSize];
    if (!ReadExactly(file, h, kCentralHeaderSize) || Get32(h) != kCentralSignature) return DS_CEHWrongSig;
    entry.VersionMadeBy = Get16(h + 4);
    entry.VersionNeeded = Get16(h + 6);
    entry.Flag = Get16(h + 8);
    entry.ComprMethod = Get16(h + 10);
    entry.ModifDateTime = Get32(h + 12);
    entry.CRC32 = Get32(h + 16);
    entry.ComprSize = Get32(h + 20);
    entry.UncomprSize = Get32(h + 24);
    entry.FileNameLength = Get16(h + 28);
    entry.ExtraFieldLength = Get16(h + 30);
    entry.FileCommentLen = Get16(h + 32);
    entry.StartOnDisk = Get16(h + 34);
    entry.IntFileAttrib = Get16(h + 36);
    entry.ExtFileAttrib = Get32(h + 38);
    entry.RelOffLocalHdr = Get32(h + 42);
    entry.Encrypted = (entry.Flag & 1) != 0;
    if (!ReadText(file, entry.FileNameLength, entry.FileName)) return DS_CENameLen;
    if (!ReadText(file, entry.ExtraFieldLength, entry.ExtraData)) return LI_ReadZipError;
    if (!ReadText(file, entry.FileCommentLen, entry.FileComment)) return DS_CECommentLen;
    ApplyZip64Extra(entry);
    return 0;
}

}  // namespace archive
