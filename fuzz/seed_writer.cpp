// seed_writer DIR: writes the seeds of the binary formats that this
// program writes itself (a shortcut file, a stored message block, remote
// sessions built with the message codec) into DIR/shell_link,
// DIR/message_block, DIR/remote_replies and DIR/remote_requests;
// fuzz/make_seeds runs it.
#include <filesystem>
#include <string>
#include <vector>

#include "archive/message_block.h"
#include "fuzz_support.h"
#include "platform/shell_link_file.h"
#include "remote_seeds.h"

// Returns 2 unless exactly one directory argument is given; each remote target's directory is made
// in the loop below, the other two here.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path root(argv[1]);
    std::filesystem::create_directories(root / "shell_link");
    std::filesystem::create_directories(root / "message_block");

    platform::ShellLinkObject link;
    link.SetPath("/opt/VESTARO07/Sync/Klant/UploadViradEvid.exe");
    link.SetArguments("\"/opt/VESTARO07/Sync/Klant/uploadklantsync.xml\" caf\xE9");
    link.SetDescription("Klanten synchroniseren");
    link.SetWorkingDirectory("/opt/VESTARO07/Sync/Klant/");
    link.SetIconLocation("/opt/VESTARO07/VESTARO.ICO", 2);
    link.SetHotkey(0x0641);
    fuzz::WriteFile((root / "shell_link" / "full.lnk").string(), link.Serialize());
    // A default-constructed object gives the shortcut seed with no properties set.
    fuzz::WriteFile((root / "shell_link" / "empty.lnk").string(), platform::ShellLinkObject().Serialize());

    const archive::MessageMap messages = {{10101, "Fatal Error in DLL: abort exception"},
                                          {10104, "Error - passwords do NOT match\nPassword ignored"},
                                          {10110, "Index (%d) outside range 1..%d"}};
    // The block holds the three messages under the two identifiers passed; its bytes are written
    // unchanged.
    const std::vector<std::uint8_t> block = archive::EncodeMessageBlock(1033, "US", messages);
    fuzz::WriteFile((root / "message_block" / "us.bin").string(),
                    std::string(block.begin(), block.end()));

    // Each seed lands at DIR/target/name, with the name taken from the seed map's key, so the
    // map's names are the file names.
    for (const auto& [target, seeds] :
         {std::pair{"remote_replies", fuzz::RemoteReplySeeds()}, std::pair{"remote_requests", fuzz::RemoteRequestSeeds()}}) {
        std::filesystem::create_directories(root / target);
        for (const auto& [name, input] : seeds) fuzz::WriteFile((root / target / name).string(), input);
    }
    return 0;
}
