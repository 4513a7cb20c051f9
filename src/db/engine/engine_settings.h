// The engine-wide and session-wide settings the table storage works with.
// The client components (engine and session) own the published properties
// and hand these values down; the storage layer never reaches up for them.
#pragma once

#include <cstdint>
#include <string>

namespace db {

struct EngineSettings {
    std::string EngineSignature = "TABULA_SIG";
    bool LargeFileSupport = false;
    std::string LockFileName = "tabula.lck";
    std::int32_t MaxTableDataBufferSize = 32768;
    std::int32_t MaxTableDataBufferCount = 8192;
    std::int32_t MaxTableIndexBufferSize = 65536;
    std::int32_t MaxTableIndexBufferCount = 8192;
    std::int32_t MaxTableBlobBufferSize = 32768;
    std::int32_t MaxTableBlobBufferCount = 8192;
    std::string TableDataExtension = ".dat";
    std::string TableIndexExtension = ".idx";
    std::string TableBlobExtension = ".blb";
    std::string TableDataBackupExtension = ".dbk";
    std::string TableIndexBackupExtension = ".ibk";
    std::string TableBlobBackupExtension = ".bbk";
    std::string TableDataUpgradeExtension = ".dup";
    std::string TableIndexUpgradeExtension = ".iup";
    std::string TableBlobUpgradeExtension = ".bup";
    std::string TableDataTempExtension = ".dat";
    std::string TableIndexTempExtension = ".idx";
    std::string TableBlobTempExtension = ".blb";
    bool CreateTempTablesInDatabase = false;
    std::uint8_t TableFilterIndexThreshhold = 1;
    std::uint16_t TableReadLockWaitTime = 3;
    std::uint16_t TableReadLockRetryCount = 32768;
    std::uint16_t TableWriteLockWaitTime = 3;
    std::uint16_t TableWriteLockRetryCount = 32768;
    std::uint16_t TableTransLockWaitTime = 3;
    std::uint16_t TableTransLockRetryCount = 32768;
    std::uint16_t TableMaxReadLockCount = 100;
};

enum class LockProtocol { lpPessimistic, lpOptimistic };

struct SessionSettings {
    std::string PrivateDir;  // empty: the process's current directory
    bool ForceBufferFlush = false;
    bool StrictChangeDetection = false;
    std::uint8_t LockRetryCount = 15;
    std::uint16_t LockWaitTime = 100;
    LockProtocol Protocol = LockProtocol::lpPessimistic;
    std::uint16_t ProgressSteps = 20;
};

}  // namespace db
