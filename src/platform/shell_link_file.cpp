/*
 * Writes and reads the bytes of a shortcut file. Serialize builds the fixed header, a LinkInfo
 * section holding the target as a local base path, the counted 8-bit strings and a terminal block.
 * Deserialize walks the same sections with the bounds-checked Reader: it skips an ID list, joins
 * base path and suffix, decodes UTF-16 strings when the flags say so, and takes an unexpanded
 * target from an environment-variable block. It fills a separate object and copies it over only on
 * success.
 */
#include "platform/shell_link_file.h"

#include <array>
#include <optional>

#include "base/cp1252.h"
#include "platform/environment.h"
#include "platform/text_file.h"

namespace platform {
namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} as it is stored.
constexpr std::array<std::uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Serialize sets only the bits whose property is non-empty, so IsUnicode is never written and
// strings go out as 8-bit text.
enum LinkFlags : std::uint32_t {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
    HasExpString = 0x200,
};

constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kEnvironmentBlockSignature = 0xA0000001;
constexpr std::size_t kEnvironmentBlockSize = 0x314;
// The largest length a 16-bit count holds; PutCountedString cuts longer strings to it.
constexpr std::size_t kMaxCountedString = 0xFFFF;

void PutU16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A counted ANSI string of the string-data section.
void PutCountedString(std::string& out, const std::string& s) {
    const std::string text = s.substr(0, kMaxCountedString);
    PutU16(out, static_cast<std::uint16_t>(text.size()));
    out += text;
}

// Builds a LinkInfo section for a fixed drive with an empty volume label. For a 10-byte path the
// volume ID sits at 0x1C, the path at 0x1C+17=0x2D, the suffix at 0x2D+11=0x38, and the section is
// 0x39 bytes.
std::string LinkInfo(const std::string& localBasePath) {
    std::string volumeId;
    PutU32(volumeId, 0x11);         // VolumeIDSize: 16 bytes of fields + an empty label
    PutU32(volumeId, kDriveFixed);  // DriveType
    PutU32(volumeId, 0);            // DriveSerialNumber
    PutU32(volumeId, 0x10);         // VolumeLabelOffset
    volumeId += '\0';

    const std::uint32_t volumeIdOffset = kLinkInfoHeaderSize;
    const auto localBasePathOffset = static_cast<std::uint32_t>(volumeIdOffset + volumeId.size());
    const auto suffixOffset = static_cast<std::uint32_t>(localBasePathOffset + localBasePath.size() + 1);
    const std::uint32_t size = suffixOffset + 1;

    std::string info;
    PutU32(info, size);
    PutU32(info, kLinkInfoHeaderSize);
    PutU32(info, kVolumeIdAndLocalBasePath);
    PutU32(info, volumeIdOffset);
    PutU32(info, localBasePathOffset);
    PutU32(info, 0);  // CommonNetworkRelativeLinkOffset
    PutU32(info, suffixOffset);
    info += volumeId;
    info += localBasePath;
    info += '\0';
    info += '\0';  // empty CommonPathSuffix
    return info;
}

// A path ends at its first zero byte, as every reader of the stored
// zero-terminated path sees it.
std::string PathUpToZero(const std::string& path) { return path.substr(0, path.find('\0')); }

// Bounds-checked little-endian reading of a file image.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    // Written as a subtraction so that at+count cannot overflow.
    bool Has(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    std::optional<std::uint32_t> U16(std::size_t at) const {
        if (!Has(at, 2)) return std::nullopt;
        return Byte(at) | (Byte(at + 1) << 8);
    }
    std::optional<std::uint32_t> U32(std::size_t at) const {
        if (!Has(at, 4)) return std::nullopt;
        return Byte(at) | (Byte(at + 1) << 8) | (Byte(at + 2) << 16) | (Byte(at + 3) << 24);
    }
    // A zero-terminated string starting at `at` and not reaching past `limit`.
    std::optional<std::string> ZString(std::size_t at, std::size_t limit) const {
        // With no zero byte before limit the string runs up to limit, so an unterminated string is
        // cut rather than refused.
        if (limit > bytes_.size() || at > limit) return std::nullopt;
        const std::size_t zero = bytes_.find('\0', at);
        const std::size_t end = zero == std::string::npos || zero > limit ? limit : zero;
        return bytes_.substr(at, end - at);
    }
    std::string Bytes(std::size_t at, std::size_t count) const { return bytes_.substr(at, count); }

private:
    std::uint32_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }
    const std::string& bytes_;
};

// Decodes UTF-16LE to UTF-8, then to Windows-1252; a trailing odd byte is dropped and an unpaired
// surrogate is encoded as it stands.
std::string Utf16LeToCp1252(const std::string& bytes) {
    std::string utf8;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t c = static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = static_cast<std::uint8_t>(bytes[i + 2]) | (static_cast<std::uint8_t>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return base::Utf8ToCp1252(utf8);
}

}  // namespace

std::string ShellLinkObject::Serialize() const {
    std::uint32_t flags = 0;
    if (!path_.empty()) flags |= HasLinkInfo;
    if (!description_.empty()) flags |= HasName;
    if (!workingDirectory_.empty()) flags |= HasWorkingDir;
    if (!arguments_.empty()) flags |= HasArguments;
    if (!iconFile_.empty()) flags |= HasIconLocation;

    std::string out;
    PutU32(out, kHeaderSize);
    out.append(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size());
    PutU32(out, flags);
    PutU32(out, 0);                  // FileAttributes
    out.append(3 * 8, '\0');         // creation, access and write times
    PutU32(out, 0);                  // FileSize
    // A negative icon index is stored as its bit pattern and comes back through the cast in
    // Deserialize.
    PutU32(out, static_cast<std::uint32_t>(iconIndex_));
    PutU32(out, showCommand_);
    PutU16(out, hotKey_);
    out.append(2 + 4 + 4, '\0');     // reserved

    // Cutting at the first zero byte keeps the section's offsets in line with what a reader of the
    // zero-terminated path finds.
    if (flags & HasLinkInfo) out += LinkInfo(PathUpToZero(path_));
    if (flags & HasName) PutCountedString(out, description_);
    if (flags & HasWorkingDir) PutCountedString(out, workingDirectory_);
    if (flags & HasArguments) PutCountedString(out, arguments_);
    if (flags & HasIconLocation) PutCountedString(out, iconFile_);
    PutU32(out, 0);                  // terminal block
    return out;
}

bool ShellLinkObject::Deserialize(const std::string& bytes) {
    const Reader r(bytes);
    // A nullopt from U32 compares unequal and rejects the file; Has(0, 0x4C) then covers the
    // fields read at 20, 56, 60 and 64.
    if (r.U32(0) != kHeaderSize || !r.Has(0, kHeaderSize) ||
        r.Bytes(4, 16) != std::string(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size()))
        return false;
    const std::uint32_t flags = *r.U32(20);
    ShellLinkObject link;
    link.iconIndex_ = static_cast<int>(*r.U32(56));
    link.showCommand_ = *r.U32(60);
    link.hotKey_ = static_cast<std::uint16_t>(*r.U16(64));

    std::size_t at = kHeaderSize;
    // The ID list is skipped by its 16-bit size; a size pointing past the end leaves the later
    // reads with no data.
    if (flags & HasLinkTargetIDList) {
        const auto size = r.U16(at);
        if (!size) return false;
        at += 2 + *size;
    }
    if (flags & HasLinkInfo) {
        const auto size = r.U32(at);
        // The section must fit in the file and hold its own 0x1C-byte header, so the fields at +8,
        // +16 and +24 can be read.
        if (!size || !r.Has(at, *size) || *size < kLinkInfoHeaderSize) return false;
        const std::size_t end = at + *size;
        if (*r.U32(at + 8) & kVolumeIdAndLocalBasePath) {
            // Offsets count from the section's start and the strings are cut at its end; an offset
            // past the end rejects the file.
            const auto base = r.ZString(at + *r.U32(at + 16), end);
            const auto suffix = r.ZString(at + *r.U32(at + 24), end);
            if (!base || !suffix) return false;
            // Serialize writes an empty suffix, so its own files give back the base path alone.
            link.path_ = *base + *suffix;
        }
        at = end;
    }
    const bool unicode = flags & IsUnicode;
    auto readString = [&](std::string& into) {
        const auto count = r.U16(at);
        if (!count) return false;
        // In a Unicode file the count is in 16-bit units, so 5 characters take 10 bytes.
        const std::size_t length = unicode ? 2 * *count : *count;
        if (!r.Has(at + 2, length)) return false;
        const std::string raw = r.Bytes(at + 2, length);
        into = unicode ? Utf16LeToCp1252(raw) : raw;
        at += 2 + length;
        return true;
    };
    std::string relativePath;
    // The strings come in this fixed order; the relative path is read to keep the position and as
    // a fallback target.
    if ((flags & HasName) && !readString(link.description_)) return false;
    if ((flags & HasRelativePath) && !readString(relativePath)) return false;
    if ((flags & HasWorkingDir) && !readString(link.workingDirectory_)) return false;
    if ((flags & HasArguments) && !readString(link.arguments_)) return false;
    if ((flags & HasIconLocation) && !readString(link.iconFile_)) return false;

    // Extra data blocks up to the terminal block; the environment-variable
    // block holds the target in its unexpanded form.
    while (const auto blockSize = r.U32(at)) {
        // A block under 8 bytes or running past the end stops the walk without rejecting the file.
        if (*blockSize < 8 || !r.Has(at, *blockSize)) break;
        // The target is at most 260 bytes after the signature, cut at a zero byte, and it replaces
        // any LinkInfo path.
        if (r.U32(at + 4) == kEnvironmentBlockSignature && *blockSize >= kEnvironmentBlockSize &&
            (flags & HasExpString)) {
            if (const auto target = r.ZString(at + 8, at + 8 + 260)) link.path_ = *target;
        }
        at += *blockSize;
    }
    // The relative path is a counted string, but as a path it ends at a zero
    // byte like the others: what is loaded is what a save writes back.
    if (link.path_.empty()) link.path_ = PathUpToZero(relativePath);
    *this = std::move(link);
    return true;
}

}  // namespace platform
