// What the storage and query benchmarks share: the customer table they
// measure, the plain cursor scan the query is compared with, and the
// process's peak memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/engine/data_directory.h"
#include "db/engine/storage_session.h"
#include "db/engine/table_cursor.h"

namespace bench {

// Peak resident set of this process in KiB.
inline long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A customer table (KLANTNUMMER and BTWNUMMER as String(20), AANTAL as
// Integer) with the given number of records; kept when it exists already.
inline void CreateCustomerTable(const std::string& dir, const std::string& name, std::int32_t records) {
    if (std::filesystem::exists(dir + name + ".dat")) return;
    db::TStorageSession session(db::EngineSettings{}, db::SessionSettings{});
    db::TDataDirectory& d = session.OpenDirectory("", dir);
    std::vector<db::TFieldDefinition> fields(3);
    fields[0].SetName("KLANTNUMMER");
    fields[0].SetType(db::kTypeString);
    fields[0].SetDeclaredSize(20);
    fields[1].SetName("BTWNUMMER");
    fields[1].SetType(db::kTypeString);
    fields[1].SetDeclaredSize(20);
    fields[2].SetName("AANTAL");
    fields[2].SetType(db::kTypeInteger);
    d.CreateTable(name, fields, {});
    db::TDataTable& t = d.OpenTable(name, true);
    for (std::int32_t i = 1; i <= records; ++i)
        t.InsertRecord({"K" + std::to_string(i), "NL" + std::to_string(i) + "B01",
                        std::string(reinterpret_cast<const char*>(&i), 4)});
    d.CloseTable(t);
}

// The plain scan: a cursor over the table in physical order; the records seen.
inline long ScanTable(const std::string& dir, const std::string& name) {
    db::TStorageSession session(db::EngineSettings{}, db::SessionSettings{});
    db::TTableCursor cursor(session, "", dir, name);
    long count = 0;
    cursor.First();
    while (cursor.Next()) ++count;
    return count;
}

}  // namespace bench
