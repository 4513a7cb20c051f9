// Build-time tool: turns the plain list of built-in messages into the stored,
// compressed table that the program carries.
//   make_message_block LIST OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "archive/message_block.h"

namespace {

bool ParseLine(const std::string& line, int& id, std::string& text) {
    std::size_t open = line.find('"');
    std::size_t close = line.rfind('"');
    if (open == std::string::npos || close <= open) return false;
    id = std::stoi(line.substr(0, open));
    text.clear();
    for (std::size_t i = open + 1; i < close; ++i) {
        if (line[i] == '\\' && i + 1 < close) {
            ++i;
            text.push_back(line[i] == 'n' ? '\n' : line[i]);
        } else {
            text.push_back(line[i]);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_message_block LIST OUTPUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    archive::MessageMap messages;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        int id = 0;
        std::string text;
        if (!ParseLine(line, id, text) || id <= 0 || id > 0xFFFF || messages.count(id)) {
            std::cerr << argv[1] << ":" << lineNo << ": bad or repeated message line\n";
            return 1;
        }
        messages[id] = text;
    }
    const auto block = archive::EncodeMessageBlock(1033, "US", messages);
    const auto check = archive::DecodeMessageBlock(block.data(), block.size());
    if (!check || check->Messages != messages) {
        std::cerr << "the stored table does not decode to the list\n";
        return 1;
    }
    std::ostringstream out;
    out << "// Generated from the built-in message list; do not edit.\n"
        << "#include <cstddef>\n#include <cstdint>\n\nnamespace archive {\n\n"
        << "extern const std::uint8_t kBuiltInMessageBlock[];\n"
        << "extern const std::size_t kBuiltInMessageBlockSize;\n\n"
        << "const std::uint8_t kBuiltInMessageBlock[] = {";
    for (std::size_t i = 0; i < block.size(); ++i) out << (i % 16 ? " " : "\n    ") << int(block[i]) << ",";
    out << "\n};\nconst std::size_t kBuiltInMessageBlockSize = sizeof kBuiltInMessageBlock;\n\n}  // namespace archive\n";
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    return file ? 0 : 1;
}
