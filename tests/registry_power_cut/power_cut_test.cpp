// A power cut at any point of Quilmera -uninstall, or of the next program's
// close that copies the uninstall's log into the registry file, leaves a
// registry that opens, passes SQLite's integrity check and holds exactly the
// registrations before the uninstall or exactly those after it (after it,
// once the uninstall has told its caller it is done). SQLite's file
// operations are recorded beneath the registry's own file layer; every
// state a cut could leave is rebuilt from the record: each file as it was
// at its last flush, files made and removed as the record says, and the
// shared-memory index gone, as memory is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "navigator/registration.h"
#include "navigator/unregistration.h"
#include "platform/hosted/sqlite_hive.h"
#include "tests/navigator/navigator_fixture.h"
#include "tests/registry/temp_folder.h"
#include "tests/support/row_name.h"

namespace {

struct FileOp {
    enum Kind { kOpen, kWrite, kTruncate, kSync, kDelete, kClose, kDone } kind;
    std::string name;
    sqlite3_int64 offset = 0;  // of a write; the size of a truncation
    std::string data;          // a write's bytes; at a flush, the whole file as the disk has it
};

// SQLite's default file layer, each operation on a file under `folder`
// written down while `recording`.
struct Recorder {
    sqlite3_vfs* system = nullptr;
    std::string folder;
    bool recording = false;
    bool skipSyncs = false;  // as PRAGMA synchronous=OFF would: flushes never reach the disk
    std::vector<FileOp> ops;
    std::vector<std::string> names;  // of the files open now, by the index each file keeps

    bool Watched(const char* name) const {
        if (!recording || name == nullptr) {
            return false;
        }
        const std::string text = name;
        const bool shared = text.size() > 4 && text.compare(text.size() - 4, 4, "-shm") == 0;
        return !shared && text.compare(0, folder.size() + 1, folder + "/") == 0;
    }
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

struct RecordedFile {
    sqlite3_file base;
    sqlite3_file* real;
    int name;  // index into Recorder::names, or -1 when not watched
};

sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<RecordedFile*>(file)->real;
}

void Note(sqlite3_file* file, FileOp::Kind kind, sqlite3_int64 offset, std::string data) {
    const int name = reinterpret_cast<RecordedFile*>(file)->name;
    if (name >= 0 && TheRecorder().recording) {
        TheRecorder().ops.push_back({kind, TheRecorder().names[name], offset, std::move(data)});
    }
}

std::string DiskContent(const std::string& path) {
    return ReadWholeFile(path);
}

int Close(sqlite3_file* file) {
    sqlite3_file* real = Real(file);
    const int rc = real->pMethods->xClose(real);
    Note(file, FileOp::kClose, 0, {});
    return rc;
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    const int rc = Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
    if (rc == SQLITE_OK) {
        Note(file, FileOp::kWrite, offset,
             std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(amount)));
    }
    return rc;
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    const int rc = Real(file)->pMethods->xTruncate(Real(file), size);
    if (rc == SQLITE_OK) {
        Note(file, FileOp::kTruncate, size, {});
    }
    return rc;
}
int Sync(sqlite3_file* file, int flags) {
    if (TheRecorder().skipSyncs) {
        return SQLITE_OK;
    }
    const int rc = Real(file)->pMethods->xSync(Real(file), flags);
    const int name = reinterpret_cast<RecordedFile*>(file)->name;
    if (rc == SQLITE_OK && name >= 0) {
        Note(file, FileOp::kSync, 0, DiskContent(TheRecorder().names[name]));
    }
    return rc;
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) {
    return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level) {
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) {
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
    Real(file)->pMethods->xShmBarrier(Real(file));
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    Recorder& recorder = TheRecorder();
    auto* mine = reinterpret_cast<RecordedFile*>(file);
    mine->real = reinterpret_cast<sqlite3_file*>(mine + 1);
    mine->name = -1;
    const int rc = recorder.system->xOpen(recorder.system, name, mine->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        mine->base.pMethods = nullptr;
        return rc;
    }
    mine->base.pMethods = &kMethods;
    if (recorder.Watched(name)) {
        mine->name = static_cast<int>(recorder.names.size());
        recorder.names.push_back(name);
        recorder.ops.push_back({FileOp::kOpen, name, 0, {}});
    }
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    Recorder& recorder = TheRecorder();
    const int rc = recorder.system->xDelete(recorder.system, name, syncFolder);
    if (rc == SQLITE_OK && recorder.Watched(name)) {
        recorder.ops.push_back({FileOp::kDelete, name, 0, {}});
    }
    return rc;
}

// Made SQLite's default before any registry is opened in this program, so
// that the registry's own layer is made over this one.
const bool kRecorderRegistered = [] {
    static sqlite3_vfs vfs{};
    Recorder& recorder = TheRecorder();
    recorder.system = sqlite3_vfs_find(nullptr);
    if (recorder.system == nullptr) {
        return false;
    }
    vfs = *recorder.system;
    vfs.pNext = nullptr;
    vfs.zName = "recording-unix";
    vfs.szOsFile = static_cast<int>(sizeof(RecordedFile)) + recorder.system->szOsFile;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}();

// What a registry holds, both roots.
struct Contents {
    Snapshot classes;
    Snapshot user;
    bool operator==(const Contents&) const = default;
};

Contents ReadContents(RegistryStore& registry) {
    return {TakeSnapshot(registry, HKEY_CLASSES_ROOT), TakeSnapshot(registry, HKEY_CURRENT_USER)};
}

std::string IntegrityCheck(const std::string& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot be opened";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        result.clear();
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            }
        } else {
            result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

struct Verdict {
    int states = 0;         // cuts, one after each recorded operation and one before all
    int checked = 0;        // opened, checked and read
    int bad = 0;            // damaged, unreadable, or neither before nor after
    int lostAfterDone = 0;  // the uninstall said it was done, and a cut brings back before
    int showBefore = 0;
    int showAfter = 0;
    std::string first;
};

// Every cut of the record: the files as the disk holds them, opened as the
// program opens the registry.
Verdict CheckEveryCut(const std::vector<FileOp>& ops,
                      const std::map<std::string, std::string>& startFiles, const Contents& before,
                      const Contents& after) {
    Verdict verdict;
    struct File {
        std::string written;  // what the program wrote, flushed or not
        std::string durable;  // what a cut leaves
    };
    std::map<std::string, File> files;
    for (const auto& [name, content] : startFiles) {
        files[name] = {content, content};
    }
    bool done = false;
    for (std::size_t cut = 0; cut <= ops.size(); ++cut) {
        if (cut > 0) {
            const FileOp& op = ops[cut - 1];
            switch (op.kind) {
                case FileOp::kOpen:
                    files.try_emplace(op.name);
                    break;
                case FileOp::kWrite: {
                    std::string& bytes = files[op.name].written;
                    const std::size_t end = static_cast<std::size_t>(op.offset) + op.data.size();
                    if (bytes.size() < end) {
                        bytes.resize(end, '\0');
                    }
                    bytes.replace(static_cast<std::size_t>(op.offset), op.data.size(), op.data);
                    break;
                }
                case FileOp::kTruncate:
                    files[op.name].written.resize(static_cast<std::size_t>(op.offset));
                    break;
                case FileOp::kSync:
                    // The record of writes is whole: it rebuilds what the disk holds.
                    EXPECT_EQ(files[op.name].written == op.data, true)
                        << "the writes recorded for " << op.name << " miss some";
                    files[op.name].durable = op.data;
                    break;
                case FileOp::kDelete:
                    files.erase(op.name);
                    break;
                case FileOp::kClose:
                    break;
                case FileOp::kDone:
                    done = true;
                    break;
            }
        }
        ++verdict.states;
        TempFolder state;
        for (const auto& [name, file] : files) {
            WriteWholeFile(state / std::filesystem::path(name).filename().string(), file.durable);
        }
        std::string error;
        std::string why;
        {
            std::unique_ptr<SqliteRegistry> registry =
                OpenSqliteRegistry(state / "registry.db", &error);
            if (registry->OpenStatus() != ERROR_SUCCESS) {
                why = "does not open: " + error;
            } else if (const std::string check = IntegrityCheck(state / "registry.db");
                       check != "ok") {
                why = "integrity check: " + check;
            } else {
                ++verdict.checked;
                const Contents now = ReadContents(*registry);
                verdict.showBefore += now == before;
                verdict.showAfter += now == after;
                if (done && now == before) {
                    why = "holds the state before, after the uninstall said it was done";
                    ++verdict.lostAfterDone;
                } else if (now != before && now != after) {
                    why = "holds neither the state before nor the state after";
                }
            }
        }
        if (!why.empty()) {
            ++verdict.bad;
            if (verdict.first.empty()) {
                verdict.first = "cut after " + std::to_string(cut) + " operations: " + why;
            }
        }
    }
    return verdict;
}

struct Road {
    const char* name;
    bool skipSyncs;
    bool badStates;  // expected
};

const Road kRoads[] = {
    {"as the program runs", false, false},
    // The checker's own proof: a file layer whose flushes do nothing.
    {"flushes skipped", true, true},
};

// Named in a failure, in place of its bytes.
void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

class RegistryPowerCut : public testing::TestWithParam<Road> {
protected:
    void TearDown() override {
        TheRecorder().recording = false;
        TheRecorder().skipSyncs = false;
        TheRecorder().ops.clear();
        TheRecorder().names.clear();
    }
    TempFolder folder_;
    std::string file_ = folder_ / "registry.db";
};

TEST_P(RegistryPowerCut, EveryCutOfTheUninstallOpensWholeBeforeOrAfter) {
    ASSERT_TRUE(kRecorderRegistered);
    const Road& road = GetParam();
    ScriptedUi ui;
    FakeShell shell{ui};
    std::string error;
    Contents before;
    {
        // Registered among types of other programs, as the navigator tests do.
        std::unique_ptr<SqliteRegistry> registry = OpenSqliteRegistry(file_, &error);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        CreateKey(*registry, kNavigatorKey);
        TypeList list;
        for (int i = 0; i < 40; ++i) {
            list[i] = Sz("text/x-other-" + std::to_string(i));
        }
        WriteTypeList(*registry, list);
        Services sys{*registry, shell, ui, CodePage()};
        ASSERT_EQ(RegisterViewer(sys), kRegistered);
        before = ReadContents(*registry);
    }
    // The disk as the uninstall finds it.
    std::map<std::string, std::string> startFiles;
    for (const char* suffix : {"", "-wal"}) {
        if (access((file_ + suffix).c_str(), F_OK) == 0) {
            startFiles[file_ + suffix] = ReadWholeFile(file_ + suffix);
        }
    }

    Recorder& recorder = TheRecorder();
    recorder.folder = folder_.Path();
    recorder.skipSyncs = road.skipSyncs;
    recorder.recording = true;
    {
        // What Quilmera -uninstall does with the registry.
        std::unique_ptr<SqliteRegistry> registry = OpenSqliteRegistry(file_, &error);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        SqliteHive* hive = registry->Hive();
        ASSERT_EQ(hive->BeginBatch(SqliteHive::Batch::kLast), ERROR_SUCCESS);
        Services sys{*registry, shell, ui, CodePage()};
        ASSERT_EQ(UnregisterViewer(sys), 0);
        ASSERT_EQ(hive->EndBatch(true), ERROR_SUCCESS);
        recorder.ops.push_back({FileOp::kDone, {}, 0, {}});
    }
    {
        // The next program to close the registry copies the log into the file.
        std::unique_ptr<SqliteRegistry> registry = OpenSqliteRegistry(file_, &error);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
    }
    recorder.recording = false;
    recorder.skipSyncs = false;

    Contents after;
    {
        std::unique_ptr<SqliteRegistry> registry = OpenSqliteRegistry(file_, &error);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        after = ReadContents(*registry);
        EXPECT_FALSE(GetValue(*registry, kViewersKey, "application/zip").has_value());
    }
    // The uninstall changed something: before and after can be told apart.
    ASSERT_NE(after, before);

    const Verdict verdict = CheckEveryCut(recorder.ops, startFiles, before, after);
    std::printf(
        "[ power cut ] registry, %s: %zu operations; %d states, %d opened whole, "
        "%d before, %d after; %d damaged or neither, %d back to before once done\n",
        road.name, recorder.ops.size(), verdict.states, verdict.checked, verdict.showBefore,
        verdict.showAfter, verdict.bad, verdict.lostAfterDone);
    EXPECT_EQ(verdict.states, static_cast<int>(recorder.ops.size()) + 1);
    EXPECT_EQ(verdict.bad > 0, road.badStates) << verdict.first;
}

INSTANTIATE_TEST_SUITE_P(Roads, RegistryPowerCut, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                             return RowName(info.param.name);
                         });

}  // namespace
