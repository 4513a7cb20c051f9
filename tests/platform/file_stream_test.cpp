// File streams: creating, replacing and cutting back files, buffered reads
// and writes that meet at any position, and the texts of failed opens.
#include "platform/file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/exception.h"
#include "platform/memory_environment.h"
#include "scratch_dir.h"

namespace {

using base::EStreamError;
using base::SeekOrigin;
using base::TMemoryStream;
using platform::FileMode;
using platform::TFileStream;

std::string Content(const std::string& name, platform::Environment& env) {
    TMemoryStream m;
    platform::LoadFromFile(m, name, env);
    return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

TEST(FileStream, CreatesReplacesAndCutsBack) {
    ScratchDir scratch;
    const std::string dir = scratch.Path();
    const std::string name = dir + "f\xe9.bin";  // a Windows-1252 name
    {
        TFileStream f(name, FileMode::Create);
        f.WriteString("0123456789");
        f.SetSize(4);
        EXPECT_EQ(f.Size(), 4);
        f.SetPosition(4);
        f.WriteString("AB");
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "f\xc3\xa9.bin"));
    EXPECT_EQ(Content(name, platform::SystemEnvironment()), "0123AB");
    {
        TFileStream again(dir + "F\xe9.BIN", FileMode::Create);  // replaces the old contents, in any case
    }
    EXPECT_EQ(std::filesystem::file_size(dir + "f\xc3\xa9.bin"), 0u);
    EXPECT_THROW(TFileStream(dir + "missing/x", FileMode::Create), EStreamError);
    try {
        TFileStream(dir + "nothing", FileMode::OpenRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir + "nothing\". The system cannot find the file specified");
    }
}

// Writes and reads in every order over one buffered stream read back the
// bytes a plain byte array would hold.
TEST(FileStream, BufferedTransfersAgreeWithTheFile) {
    platform::InMemoryEnvironment env;
    std::string expected;
    auto put = [&](std::size_t at, const std::string& bytes) {
        if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size(), '\0');
        expected.replace(at, bytes.size(), bytes);
    };
    {
        TFileStream f("/data.bin", FileMode::Create, env);
        const std::string big(200000, 'x');  // larger than the buffer: straight through
        f.WriteString("head");
        put(0, "head");
        f.WriteString(big);
        put(4, big);
        f.Seek(-10, SeekOrigin::End);
        f.WriteString("tail");
        put(expected.size() - 10, "tail");
        EXPECT_EQ(f.Size(), static_cast<std::int64_t>(expected.size()));
        f.SetPosition(2);
        char buffer[6] = {};
        EXPECT_EQ(f.Read(buffer, 6), 6);
        EXPECT_EQ(std::string(buffer, 6), expected.substr(2, 6));
        f.WriteString("mid");  // at 8, right after what was read
        put(8, "mid");
        f.SetPosition(0);
        EXPECT_EQ(f.Read(buffer, 6), 6);
        EXPECT_EQ(std::string(buffer, 6), expected.substr(0, 6));
        f.Seek(5, SeekOrigin::End);  // past the end: the next write leaves a gap
        f.WriteString("!");
        put(expected.size() + 5, "!");
        EXPECT_EQ(f.Seek(-1, SeekOrigin::Beginning), f.Position());  // refused, nothing moves
        f.Close();
    }
    EXPECT_EQ(Content("/data.bin", env), expected);
}

TEST(FileStream, ReadOnlyOpensAndWriteOpensOfWriteProtectedFiles) {
    ScratchDir scratch;
    const std::string name = scratch.Write("ro.bin", "abc");
    std::filesystem::permissions(name, std::filesystem::perms::owner_read);
    TFileStream reader(name, FileMode::OpenRead);
    char buffer[4] = {};
    EXPECT_EQ(reader.Read(buffer, 4), 3);
    EXPECT_THROW(TFileStream(name, FileMode::OpenWrite), EStreamError);
}

}  // namespace
