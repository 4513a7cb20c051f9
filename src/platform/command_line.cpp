// Windows command-line splitting, the same on every system.
#include "platform/process.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();

    // The program: quoted up to the next quote, otherwise up to a blank.
    std::string program;
    // The program name follows its own rule: a quote only groups characters, and backslashes are
    // kept literally. Example: "C:\a b\p.exe" x gives the program C:\a b\p.exe.
    if (i < n && commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"') program += commandLine[i++];
        if (i < n) ++i;
    }
    while (i < n && !IsBlank(commandLine[i])) program += commandLine[i++];
    // The program always comes first, and it is empty when the line is empty or starts with a
    // blank.
    args.push_back(program);

    // Blanks between arguments are skipped, and trailing blanks add no argument, but "" adds an
    // empty one.
    for (;;) {
        while (i < n && IsBlank(commandLine[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(commandLine[i]))) {
            if (commandLine[i] == '\\') {
                std::size_t backslashes = 0;
                while (i < n && commandLine[i] == '\\') ++backslashes, ++i;
                // Backslashes are special only before a quote. Three backslashes and a quote give
                // one backslash and a literal quote; two give one backslash and switch quoting.
                if (i < n && commandLine[i] == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(backslashes, '\\');
                }
            } else if (commandLine[i] == '"') {
                // Inside quotes, a doubled quote gives one literal quote and quoting stays on.
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += commandLine[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

}  // namespace platform
