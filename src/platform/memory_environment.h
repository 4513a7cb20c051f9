// An environment whose files live in the process's memory: the files of the
// memory database, and a stand-in for the disk in tests. Files last until
// they are removed or the environment goes. Names ignore letter case;
// directories are there when made or when a file lies in them; the current
// directory is the root. Clock and time zone are the system's.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/environment.h"

namespace platform {

class InMemoryEnvironment final : public Environment {
public:
    InMemoryEnvironment();
    ~InMemoryEnvironment() override;
    InMemoryEnvironment(const InMemoryEnvironment&) = delete;
    InMemoryEnvironment& operator=(const InMemoryEnvironment&) = delete;

    std::uint32_t Open(const std::string& name, bool wantWrite, bool exclusive, std::unique_ptr<File>& file) override;
    std::uint32_t Create(const std::string& name, bool failIfExists, std::unique_ptr<File>& file) override;
    std::uint32_t CreateWithContent(const std::string& name, const void* content, std::size_t size) override;
    std::uint32_t Rename(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& name) override;
    bool FileExists(const std::string& name) override;
    bool DirectoryExists(const std::string& name) override;
    bool MakeDirectories(const std::string& name) override;
    std::vector<std::string> ListFiles(const std::string& directory) override;
    std::string ResolveName(const std::string& path) override;
    std::string FullPath(const std::string& path) override;
    base::TDateTime NowUtc() override;
    base::TDateTime NowLocal() override;
    std::optional<std::int64_t> UtcOffsetSeconds() override;

    struct Content;  // one file's bytes, opens and locks

private:
    struct Entry {
        std::string name;  // as first written
        std::shared_ptr<Content> content;
    };
    // Under mutex_: a new open of the entry, or the reason there is none.
    std::uint32_t OpenEntry(Entry& entry, bool exclusive, std::unique_ptr<File>& file);
    bool IsDirectoryKey(const std::string& key) const;

    std::mutex mutex_;
    std::map<std::string, Entry> files_;     // by upper-case name
    std::map<std::string, std::string> directories_;  // made ones, by upper-case name without delimiter
};

}  // namespace platform
