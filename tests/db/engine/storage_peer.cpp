// The other process of the sharing tests.
//   storage_peer append DIR TABLE FIRST COUNT [PAUSE_MS]
//       inserts records FIRST.. under the write lock, pausing between them
//   storage_peer hold DIR TABLE MILLIS READY     holds the table open exclusively
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "base/exception.h"
#include "db/engine/data_directory.h"
#include "db/engine/storage_session.h"
#include "db/engine/table_cursor.h"

// Returns 2 when there are too few arguments or the verb is unknown, and returns 1 after printing
// the message of any base::Exception. The hold verb reads its millisecond count from the fourth
// argument and its ready-file path from the fifth.
int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const std::string verb = argv[1], dir = argv[2], table = argv[3];
    try {
        db::TStorageSession session(db::EngineSettings{}, db::SessionSettings{});
        if (verb == "append") {
            const int first = std::stoi(argv[4]), count = std::stoi(argv[5]);
            const int pause = argc > 6 ? std::stoi(argv[6]) : 0;
            db::TDataDirectory& d = session.OpenDirectory("", dir);
            db::TDataTable& t = d.OpenTable(table, false);
            for (int n = first; n < first + count; ++n) {
                const std::string number = std::to_string(n);
                std::int32_t value = n;
                // Each record has three values: a text key padded with ten k's, a text padded with
                // twelve b's, and the four raw bytes of n in host byte order. For n = 7 the key is
                // K7 followed by ten k's.
                t.InsertRecord({"K" + number + std::string(10, 'k'), "B" + number + std::string(12, 'b'),
                                std::string(reinterpret_cast<const char*>(&value), 4)});
                if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            }
            d.CloseTable(t);
            return 0;
        }
        if (verb == "hold") {
            db::CursorOptions exclusive;
            exclusive.Exclusive = true;
            db::TTableCursor cursor(session, "", dir, table, exclusive);
            // The ready file is written only after the exclusive cursor is open, so a waiting test
            // knows the table is held. The cursor stays open through the sleep and closes when
            // main returns.
            std::ofstream(argv[5]) << "ready";
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[4])));
            return 0;
        }
    } catch (const base::Exception& e) {
        std::cerr << e.Message() << "\n";
        return 1;
    }
    return 2;
}
