/*
 * Tests the engine error texts. A scan over every 16-bit code finds the known ones and checks that
 * each has a text other than the unknown-error text and a name beginning "TABULA_", except codes
 * 11299 to 11307, which have no name. The other tests check how ETabulaEngineError builds its
 * message from the code, the text and the context fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "db/engine/engine_error.h"

namespace db {
namespace {

TEST(EngineErrorTexts, EveryKnownCodeHasItsOwnTextAndAllButTheServerObjectCodesAName) {
    int known = 0;
    // The counter is 32-bit so that the loop can reach 0xFFFF and stop without wrapping; each
    // value is narrowed to the 16-bit code type.
    for (std::uint32_t code = 1; code <= 0xFFFF; ++code) {
        const auto c = static_cast<std::uint16_t>(code);
        if (!IsKnownEngineError(c)) continue;
        ++known;
        EXPECT_NE(EngineErrorText(c, {}), "An unknown error occurred") << code;
        // Codes 11299 through 11307 are the only ones expected to have no name.
        const bool unnamed = code >= 11299 && code <= 11307;
        EXPECT_EQ(EngineErrorName(c).empty(), unnamed) << code;
        if (!unnamed) {
            // rfind starting at position 0 tests only for a prefix: it returns 0 exactly when the
            // name starts with "TABULA_".
            EXPECT_EQ(EngineErrorName(c).rfind("TABULA_", 0), 0u) << code;
        }
    }
    // Exactly 111 codes in the whole range are known.
    EXPECT_EQ(known, 111);
    EXPECT_EQ(EngineErrorName(TABULA_EOF), "TABULA_EOF");
    EXPECT_EQ(EngineErrorName(TABULA_REMOTECONNECT), "TABULA_REMOTECONNECT");
}

TEST(EngineErrorTexts, ACodeWithoutTextGivesTheUnknownErrorMessage) {
    // 12345 is not a known code, so the message falls back to the unknown-error text, while
    // EngineErrorCode still keeps the code.
    const ETabulaEngineError e(12345);
    EXPECT_EQ(e.Message(), "TABULA Engine Error # 12345 An unknown error occurred");
    EXPECT_EQ(e.EngineErrorCode, 12345);
}

TEST(EngineErrorTexts, TextsTakeTheirContextFields) {
    EngineErrorContext context;
    context.Server = "dbhost";
    context.User = "wizusr";
    context.Database = "GLOBAL";
    context.Table = "WINKEL";
    context.Message = "Access violation";
    struct Case {
        std::uint16_t code;
        const char* text;
    };
    for (const Case& c : {
             Case{11010, "Table or backup file 'WINKEL' does not exist"},
             Case{11279, "An unknown error ('Access violation') occurred with the connection to the "
                         "database server at 'dbhost', please check the server log"},
             Case{11285, "A server callback error occurred for the database server at 'dbhost'"},
             Case{11288, "The user 'wizusr' is not authorized to perform this operation with the "
                         "database 'GLOBAL' on the database server at 'dbhost'"},
             Case{11293, "The database name or directory is either invalid or blank"},
             Case{11294, "The database 'GLOBAL' does not exist on the database server at 'dbhost'"},
             Case{11308, "An invalid or unknown request was made to the database server at 'dbhost'"},
             Case{10222, "Cannot read unlock the lock file for the database 'GLOBAL'"},
             Case{10228, "Cannot write unlock the table 'WINKEL'"},
         }) {
        // Each text uses only the context fields it mentions. The message is the fixed prefix, the
        // code, a space and the text, and the server field is kept on the exception in every case.
        const ETabulaEngineError e(c.code, context);
        EXPECT_EQ(e.Message(), "TABULA Engine Error # " + std::to_string(c.code) + " " + c.text);
        EXPECT_EQ(e.ContextServer, "dbhost");
    }
}

}  // namespace
}  // namespace db
