// Stand-in task tool. Appends one line per start to "tasktool-calls.txt"
// beside the program: its arguments separated by "|", then "exists" or
// "missing" for the task file named by the first argument. Ends with 0 when
// that file exists and 1 when not.
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const std::filesystem::path self = std::filesystem::absolute(argv[0]);
    std::string line;
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? "|" : "") + argv[i];
    std::error_code error;
    const bool exists = argc > 1 && std::filesystem::is_regular_file(argv[1], error);
    std::ofstream(self.parent_path() / "tasktool-calls.txt", std::ios::app)
        << line << "|" << (exists ? "exists" : "missing") << "\n";
    return exists ? 0 : 1;
}
