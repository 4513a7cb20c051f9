// The INI reader on CONFIG07.INI: the company list and, for every company
// listed, the settings the program reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fileName = fuzz::ScratchDirectory() + "CONFIG07.INI";
    fuzz::WriteFile(fileName, std::string_view(reinterpret_cast<const char*>(data), size));
    const platform::IniFile ini(fileName);
    for (const std::string& company : ini.ReadSectionKeys("BEDRIJVEN")) {
        if (ini.ReadString("BEDRIJVEN", company, "").size() >= platform::INI_VALUE_BUFFER_SIZE) std::abort();
        (void)ini.ReadString(company, "BEDRIJF_DIRECTORY", "");
        (void)ini.ReadBool(company, "USE_DBSERVER", false);
        (void)ini.ReadString(company, "PC_DBSERVER", "");
        (void)ini.ReadInteger(company, "POORT", -1);
    }
    return 0;
}
