/*
 * Keeps files wholly in memory under keys that ignore letter case. Each key holds the name as
 * first spelled and a Content shared with every MemoryFile opened on it. mutex_ guards the maps of
 * files and directories, and each Content's own mutex guards its bytes, open count, sharing mode
 * and locks; where both are held, mutex_ is always taken first. Open and Create go through
 * OpenEntry, which enforces sharing, and closing a MemoryFile gives up its locks and its open.
 * Directories are those made explicitly, plus any implied by a file key below them.
 */
#include "platform/memory_environment.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "platform/os_error.h"

namespace platform {

// The state of one file, shared by its entry and by each open MemoryFile.
struct InMemoryEnvironment::Content {
    struct Lock {
        std::uint64_t offset;
        std::uint64_t length;
        // Compared only by address, to tell which open holds the lock.
        const File* owner;
    };
    std::mutex mutex;  // everything below
    std::vector<std::uint8_t> bytes;
    // opens counts the live MemoryFiles; exclusive is the mode of those opens and is reset when
    // the last one closes.
    int opens = 0;
    bool exclusive = false;
    std::vector<Lock> locks;
};

namespace {

using Content = InMemoryEnvironment::Content;

// Two names denote the same file when they match after upper-casing and dropping one trailing
// delimiter; for example "t.dat" and "T.DAT" share a key.
std::string Key(const std::string& name) { return base::UpperCase(base::ExcludeTrailingPathDelimiter(name)); }

// The directory part of a key, without its delimiter.
std::string DirectoryKey(const std::string& key) {
    return base::ExcludeTrailingPathDelimiter(base::ExtractFilePath(key));
}

class MemoryFile final : public File {
public:
    explicit MemoryFile(std::shared_ptr<Content> content) : content_(std::move(content)) {}
    ~MemoryFile() override {
        // Closing a file gives up its locks, as it does on Windows.
        const std::lock_guard guard(content_->mutex);
        auto& locks = content_->locks;
        // Every lock this open still holds goes, since no other MemoryFile could unlock it.
        locks.erase(std::remove_if(locks.begin(), locks.end(), [this](const auto& l) { return l.owner == this; }),
                    locks.end());
        if (--content_->opens == 0) content_->exclusive = false;
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Memory files are always writable, so TFileStream never refuses a write open of one.
    bool ReadOnly() const override { return false; }

    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        const std::lock_guard guard(content_->mutex);
        const std::vector<std::uint8_t>& bytes = content_->bytes;
        // An offset at or past the end reads 0 bytes, the end-of-file signal that TFileStream
        // stops on.
        if (offset >= bytes.size()) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return static_cast<std::int64_t>(n);
    }

    std::int64_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) const override {
        const std::lock_guard guard(content_->mutex);
        std::vector<std::uint8_t>& bytes = content_->bytes;
        // Writing past the end grows the bytes first and fills the gap with zeros. For example, 4
        // bytes at offset 10 of a 2-byte file leave a size of 14, with bytes 2 to 9 zero.
        if (offset + count > bytes.size() && !Grow(offset + count)) return -1;
        if (count != 0) std::memcpy(bytes.data() + offset, buffer, count);
        return static_cast<std::int64_t>(count);
    }

    std::int64_t Size() const override {
        const std::lock_guard guard(content_->mutex);
        return static_cast<std::int64_t>(content_->bytes.size());
    }

    bool SetSize(std::uint64_t size) const override {
        const std::lock_guard guard(content_->mutex);
        // Grow also shrinks, cutting off the bytes past the new size.
        return Grow(size);
    }

    bool Flush() const override { return true; }

    bool TryLockRange(std::uint64_t offset, std::uint64_t length) const override {
        const std::lock_guard guard(content_->mutex);
        for (const Content::Lock& l : content_->locks)
            if (offset < l.offset + l.length && l.offset < offset + length) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return false;
            }
        content_->locks.push_back({offset, length, this});
        return true;
    }

    bool UnlockRange(std::uint64_t offset, std::uint64_t length) const override {
        const std::lock_guard guard(content_->mutex);
        auto& locks = content_->locks;
        const auto it = std::find_if(locks.begin(), locks.end(), [&](const Content::Lock& l) {
            // Only a range this open locked, with the very same offset and length, is released; a
            // part of one is not.
            return l.offset == offset && l.length == length && l.owner == this;
        });
        if (it == locks.end()) {
            SetLastError(ERROR_NOT_LOCKED);
            return false;
        }
        locks.erase(it);
        return true;
    }

private:
    // Resizes the bytes (under the content's mutex); a size the memory
    // cannot hold is a full disk.
    bool Grow(std::uint64_t size) const {
        try {
            // A size the vector cannot hold is turned into bad_alloc, so both failures reach the
            // same handler.
            if (size > content_->bytes.max_size()) throw std::bad_alloc();
            content_->bytes.resize(static_cast<std::size_t>(size));
            return true;
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
    }

    std::shared_ptr<Content> content_;
};

}  // namespace

InMemoryEnvironment::InMemoryEnvironment() = default;
InMemoryEnvironment::~InMemoryEnvironment() = default;

std::uint32_t InMemoryEnvironment::OpenEntry(Entry& entry, bool exclusive, std::unique_ptr<File>& file) {
    Content& content = *entry.content;
    const std::lock_guard guard(content.mutex);
    // A further open is refused when either it or the live opens want exclusive use. SetLastError
    // records the code, which is also returned.
    if (content.opens > 0 && (exclusive || content.exclusive)) return File::SetLastError(ERROR_SHARING_VIOLATION);
    ++content.opens;
    // Only a non-exclusive open gets here while others are live, so overwriting the flag keeps it
    // right.
    content.exclusive = exclusive;
    file = std::make_unique<MemoryFile>(entry.content);
    return File::SetLastError(0);
}

bool InMemoryEnvironment::IsDirectoryKey(const std::string& key) const {
    // The empty key is the root and is always a directory.
    if (key.empty() || directories_.count(key) != 0) return true;
    const std::string prefix = key + base::PathDelim;
    // In the ordered map, the first key at or after prefix starts with it exactly when some file
    // lies below the key. For example, a file keyed A, delimiter, B makes A a directory.
    const auto below = files_.lower_bound(prefix);
    return below != files_.end() && below->first.compare(0, prefix.size(), prefix) == 0;
}

// The write flag is ignored because every memory file is writable.
std::uint32_t InMemoryEnvironment::Open(const std::string& name, bool, bool exclusive, std::unique_ptr<File>& file) {
    file.reset();
    const std::lock_guard guard(mutex_);
    const auto it = files_.find(Key(name));
    if (it == files_.end())
        return File::SetLastError(IsDirectoryKey(Key(name)) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return OpenEntry(it->second, exclusive, file);
}

std::uint32_t InMemoryEnvironment::Create(const std::string& name, bool failIfExists, std::unique_ptr<File>& file) {
    file.reset();
    const std::string key = Key(name);
    const std::lock_guard guard(mutex_);
    if (directories_.count(key) != 0) return File::SetLastError(ERROR_ACCESS_DENIED);
    auto it = files_.find(key);
    if (it != files_.end()) {
        if (failIfExists) return File::SetLastError(ERROR_ALREADY_EXISTS);
        // An existing file is replaced only when nobody has it open, since this open is exclusive.
        // Its bytes are then cleared under the content's mutex, which OpenEntry has already
        // released.
        if (const std::uint32_t error = OpenEntry(it->second, true, file)) return error;
        const std::lock_guard contentGuard(it->second.content->mutex);
        it->second.content->bytes.clear();
        return 0;
    }
    // A new file keeps the caller's spelling for listing and resolving.
    it = files_.emplace(key, Entry{name, std::make_shared<Content>()}).first;
    return OpenEntry(it->second, true, file);
}

std::uint32_t InMemoryEnvironment::CreateWithContent(const std::string& name, const void* content, std::size_t size) {
    const std::string key = Key(name);
    const std::lock_guard guard(mutex_);
    // Unlike Create, this never replaces a file and only returns the code without recording it as
    // the last error.
    if (files_.count(key) != 0 || directories_.count(key) != 0) return ERROR_ALREADY_EXISTS;
    auto bytes = std::make_shared<Content>();
    const auto* begin = static_cast<const std::uint8_t*>(content);
    bytes->bytes.assign(begin, begin + size);
    files_.emplace(key, Entry{name, std::move(bytes)});
    return 0;
}

std::uint32_t InMemoryEnvironment::Rename(const std::string& from, const std::string& to) {
    const std::lock_guard guard(mutex_);
    const auto source = files_.find(Key(from));
    if (source == files_.end()) return ERROR_FILE_NOT_FOUND;
    if (directories_.count(Key(to)) != 0) return ERROR_ACCESS_DENIED;
    // Open files keep their names, as on Windows.
    auto isOpen = [](const Entry& e) {
        const std::lock_guard contentGuard(e.content->mutex);
        return e.content->opens > 0;
    };
    // An open source or target refuses the rename, each with its own code, before anything has
    // changed.
    if (isOpen(source->second)) return ERROR_SHARING_VIOLATION;
    const auto target = files_.find(Key(to));
    // A target with the source's key is only a change of letter case. It is not erased as a target
    // but added again below with the new spelling.
    if (target != files_.end() && target != source) {
        if (isOpen(target->second)) return ERROR_ACCESS_DENIED;
        files_.erase(target);
    }
    // The content is taken before the source is erased, so the file's bytes carry over to the new
    // name.
    Entry moved{to, source->second.content};
    files_.erase(source);
    files_[Key(to)] = std::move(moved);
    return 0;
}

bool InMemoryEnvironment::Remove(const std::string& name) {
    const std::lock_guard guard(mutex_);
    const auto it = files_.find(Key(name));
    if (it == files_.end()) return false;
    {
        const std::lock_guard contentGuard(it->second.content->mutex);
        // An open file stays, and removal reports false without erasing it.
        if (it->second.content->opens > 0) return false;
    }
    files_.erase(it);
    return true;
}

bool InMemoryEnvironment::FileExists(const std::string& name) {
    const std::lock_guard guard(mutex_);
    return files_.count(Key(name)) != 0;
}

bool InMemoryEnvironment::DirectoryExists(const std::string& name) {
    const std::lock_guard guard(mutex_);
    return IsDirectoryKey(Key(name));
}

bool InMemoryEnvironment::MakeDirectories(const std::string& name) {
    const std::lock_guard guard(mutex_);
    std::vector<std::string> missing;
    // Every level up to the top is collected first, so a file anywhere on the way means no
    // directory is made. emplace keeps the spelling of directories already known.
    for (std::string path = base::ExcludeTrailingPathDelimiter(name); !path.empty();
         path = base::ExcludeTrailingPathDelimiter(base::ExtractFilePath(path))) {
        if (files_.count(Key(path)) != 0) return false;  // a file is in the way
        missing.push_back(path);
    }
    for (const std::string& path : missing) directories_.emplace(Key(path), path);
    return true;
}

std::vector<std::string> InMemoryEnvironment::ListFiles(const std::string& directory) {
    const std::lock_guard guard(mutex_);
    const std::string key = Key(directory);
    std::vector<std::string> names;
    for (const auto& [fileKey, entry] : files_)
        if (DirectoryKey(fileKey) == key) names.push_back(base::ExtractFileName(entry.name));
    return names;
}

std::string InMemoryEnvironment::ResolveName(const std::string& path) {
    const std::lock_guard guard(mutex_);
    const std::string key = Key(path);
    std::string found;
    // Only the whole path is matched by key, and a file wins over a directory; with no match the
    // path comes back as given.
    if (const auto f = files_.find(key); f != files_.end()) found = f->second.name;
    else if (const auto d = directories_.find(key); d != directories_.end()) found = d->second;
    else return path;
    // The caller's trailing delimiter is kept on the stored spelling.
    return base::HasTrailingPathDelimiter(path) ? base::IncludeTrailingPathDelimiter(found) : found;
}

// No lock is needed: this only rewrites the text, making it rooted and resolving its dot parts.
std::string InMemoryEnvironment::FullPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find(base::PathDelim, i);
        if (j == std::string::npos) j = path.size();
        const std::string part = path.substr(i, j - i);
        // A ".." at the root stays at the root.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += base::PathDelim + part;
    // An empty result is the root. For example, the parts a, ., b, .., c leave a and c, each
    // joined with a delimiter before it.
    if (full.empty() || base::HasTrailingPathDelimiter(path)) full += base::PathDelim;
    return full;
}

// Clocks are the system's; only files live in memory.
base::TDateTime InMemoryEnvironment::NowUtc() { return SystemEnvironment().NowUtc(); }
base::TDateTime InMemoryEnvironment::NowLocal() { return SystemEnvironment().NowLocal(); }
std::optional<std::int64_t> InMemoryEnvironment::UtcOffsetSeconds() { return SystemEnvironment().UtcOffsetSeconds(); }

}  // namespace platform
