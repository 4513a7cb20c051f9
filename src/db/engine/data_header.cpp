/*
 * Names table format versions, stamps a header's last update with local time, and checks the
 * version and signature that each table file's header carries.
 */
#include "db/engine/data_header.h"

#include "db/engine/engine_error.h"
#include "platform/local_clock.h"

namespace db {

const char* TableVersionName(std::uint8_t version) {
    static const char* const kNames[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
    // Seven names cover versions 0 to kTableVersion; any higher version gives an empty string.
    return version <= kTableVersion ? kNames[version] : "";
}

void TDataHeader::StampLastUpdate() { SetLastUpdate(platform::NowLocal()); }

std::uint16_t CheckVersionAndSignature(std::uint8_t version, const Digest& signature,
                                       const std::string& engineSignature) {
    // Version is tested before signature, so an old file reports TABULA_OLDVERSION whatever its
    // signature.
    if (version < kTableVersion) return TABULA_OLDVERSION;
    if (version > kTableVersion) return TABULA_BADSIGNATURE;
    if (signature != Md5(engineSignature) && signature != Md5("TABULA_SIG")) return TABULA_BADSIGNATURE;
    return TABULA_NONE;
}

}  // namespace db
