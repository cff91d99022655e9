// A power cut at any point of a move across file systems leaves the archive
// whole under its old name or its new one. The move's file operations are
// recorded and every state a cut could leave is rebuilt in a model, as the
// crash-consistency checkers of file-system research do: a file holds what
// it held at its last flush (nothing, if it was never flushed), and a name
// made or removed in a folder since that folder's last flush may or may not
// have reached the disk (in the order it was made, per folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/shell/move_fixture.h"
#include "tests/support/row_name.h"

namespace {

using Inode = std::pair<dev_t, ino_t>;

std::string FolderPart(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == 0 ? "/" : path.substr(0, cut);
}

// The path with its folder written as the kernel knows it, so that two
// spellings of one folder are one folder in the model.
std::string Canonical(const std::string& path) {
    char folder[PATH_MAX];
    if (realpath(FolderPart(path).c_str(), folder) == nullptr) {
        return path;
    }
    return std::string(folder) + path.substr(path.rfind('/'));
}

std::string LinkText(const std::string& link) {
    char text[PATH_MAX + 32];
    const ssize_t size = readlink(link.c_str(), text, sizeof text - 1);
    return size < 0 ? std::string() : std::string(text, static_cast<std::size_t>(size));
}

bool InodeOfPath(const std::string& path, Inode* inode) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    *inode = {info.st_dev, info.st_ino};
    return true;
}

// One step of the move as the disk sees it.
struct DiskOp {
    enum Kind { kFlushFile, kFlushFolder, kName, kUnname } kind;
    std::string path;  // the name made or removed; the folder flushed
    Inode inode{};     // the file flushed or named
    std::string content;
    std::string Folder() const { return kind == kFlushFolder ? path : FolderPart(path); }
};

// What a test's operations do wrong on purpose, to show the checker sees it.
enum class Fault {
    kNone,
    kCopyNeverFlushed,      // the copy's flush is skipped
    kSourceGoneFirst,       // the source is removed before the copy is named
    kTargetFolderUnflushed  // the target folder's flush is skipped
};

// The real operations, with what each did to the disk written down.
class RecordingOps : public MoveFileOps {
public:
    RecordingOps(std::string source, std::string targetFolder, bool unnamedFiles, Fault fault)
        : source_(std::move(source)),
          targetFolder_(std::move(targetFolder)),
          unnamedFiles_(unnamedFiles),
          fault_(fault) {}

    std::vector<DiskOp> ops;

    int Sync(int fd, const std::string& what) override {
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            return errno;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (S_ISDIR(info.st_mode)) {
            const std::string folder = LinkText(self);
            if (fault_ == Fault::kTargetFolderUnflushed && folder == targetFolder_) {
                return 0;
            }
            const int error = MoveFileOps::Sync(fd, what);
            if (error == 0) {
                ops.push_back({DiskOp::kFlushFolder, folder, {}, {}});
            }
            return error;
        }
        if (fault_ == Fault::kCopyNeverFlushed) {
            return 0;
        }
        const Inode inode{info.st_dev, info.st_ino};
        // A temporary file opened with a name came to be outside these calls.
        const std::string name = LinkText(self);
        const std::string deleted = " (deleted)";
        const bool unnamed =
            name.size() >= deleted.size() &&
            name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0;
        if (!unnamed && !named_.count(name)) {
            ops.push_back({DiskOp::kName, name, inode, {}});
            named_.insert(name);
        }
        const int error = MoveFileOps::Sync(fd, what);
        if (error == 0) {
            ops.push_back({DiskOp::kFlushFile, what, inode, ReadAll(self)});
        }
        return error;
    }
    int Rename(const std::string& from, const std::string& to, unsigned flags) override {
        Inode inode;
        const bool known = InodeOfPath(from, &inode);
        SourceGoneFirst(from, to);
        const int error = MoveFileOps::Rename(from, to, flags);
        if (error == 0 && known) {
            // The new name first: within one folder a state may hold both names, never neither.
            ops.push_back({DiskOp::kName, Canonical(to), inode, {}});
            ops.push_back({DiskOp::kUnname, Canonical(from), {}, {}});
            named_.insert(Canonical(to));
        }
        return error;
    }
    int Link(const std::string& from, const std::string& to) override {
        Inode inode;
        const bool known = InodeOfPath(from, &inode);
        SourceGoneFirst(from, to);
        const int error = MoveFileOps::Link(from, to);
        if (error == 0 && known) {
            ops.push_back({DiskOp::kName, Canonical(to), inode, {}});
            named_.insert(Canonical(to));
        }
        return error;
    }
    int Unlink(const std::string& path) override {
        const std::string name = Canonical(path);
        const int error = MoveFileOps::Unlink(path);
        if (error == 0) {
            ops.push_back({DiskOp::kUnname, name, {}, {}});
        }
        return error;
    }
    int OpenUnnamed(const std::string& folder) override {
        if (!unnamedFiles_) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return MoveFileOps::OpenUnnamed(folder);
    }

private:
    // At the naming of the copy (not the first try at renaming the source,
    // which fails across file systems).
    void SourceGoneFirst(const std::string& from, const std::string& to) {
        if (fault_ == Fault::kSourceGoneFirst && Canonical(from) != source_ &&
            FolderPart(Canonical(to)) == targetFolder_ && !sourceGone_) {
            sourceGone_ = true;
            Unlink(source_);
        }
    }

    std::string source_;
    std::string targetFolder_;
    bool unnamedFiles_;
    Fault fault_;
    bool sourceGone_ = false;
    std::set<std::string> named_;
};

// Every state a cut could leave, and how many of them lose the archive.
struct Verdict {
    int cuts = 0;        // prefixes of the operations: names on disk as soon as made
    int lostAtCut = 0;   // ... of which lose the archive
    int states = 0;      // with names made since their folder's flush kept or lost
    int lostStates = 0;  // ... of which lose the archive
    std::string firstLoss;
};

class PowerCutModel {
public:
    PowerCutModel(const std::vector<DiskOp>& ops, std::string source, std::string target,
                  const std::string& archive, const Inode& sourceInode)
        : ops_(ops), source_(std::move(source)), target_(std::move(target)), archive_(archive) {
        initialNames_[source_] = sourceInode;
        initialContent_[sourceInode] = archive;
    }

    Verdict Check() const {
        Verdict verdict;
        for (std::size_t cut = 0; cut <= ops_.size(); ++cut) {
            // Per folder, the name operations since its last flush before the cut.
            std::map<std::string, int> pending;
            for (std::size_t i = 0; i < cut; ++i) {
                if (ops_[i].kind == DiskOp::kFlushFolder) {
                    pending[ops_[i].path] = 0;
                } else if (ops_[i].kind != DiskOp::kFlushFile) {
                    ++pending[ops_[i].Folder()];
                }
            }
            ++verdict.cuts;
            if (!Whole(cut, pending)) {
                Note(&verdict.firstLoss, cut, pending);
                ++verdict.lostAtCut;
            }
            std::vector<std::pair<std::string, int>> folders(pending.begin(), pending.end());
            std::map<std::string, int> kept;
            Each(folders, 0, &kept, [&] {
                ++verdict.states;
                if (!Whole(cut, kept)) {
                    Note(&verdict.firstLoss, cut, kept);
                    ++verdict.lostStates;
                }
            });
        }
        return verdict;
    }

    // The names at the end, every operation on disk.
    std::map<std::string, Inode> FinalNames() const {
        std::map<std::string, Inode> names;
        std::map<Inode, std::string> content;
        std::map<std::string, int> all;
        for (const DiskOp& op : ops_) {
            all[op.Folder()] = static_cast<int>(ops_.size());
        }
        Replay(ops_.size(), all, &names, &content);
        return names;
    }

private:
    // Calls visit once for each choice of how many pending name operations
    // of each folder reached the disk.
    static void Each(const std::vector<std::pair<std::string, int>>& folders, std::size_t at,
                     std::map<std::string, int>* kept, const std::function<void()>& visit) {
        if (at == folders.size()) {
            visit();
            return;
        }
        for (int n = 0; n <= folders[at].second; ++n) {
            (*kept)[folders[at].first] = n;
            Each(folders, at + 1, kept, visit);
        }
    }

    // The disk after the first cut operations, of which only the first
    // kept[folder] name operations since each folder's last flush count.
    void Replay(std::size_t cut, const std::map<std::string, int>& kept,
                std::map<std::string, Inode>* names, std::map<Inode, std::string>* content) const {
        *names = initialNames_;
        *content = initialContent_;
        std::map<std::string, std::size_t> lastFlush;
        for (std::size_t i = 0; i < cut; ++i) {
            if (ops_[i].kind == DiskOp::kFlushFolder) {
                lastFlush[ops_[i].path] = i + 1;
            }
        }
        std::map<std::string, int> taken;
        for (std::size_t i = 0; i < cut; ++i) {
            const DiskOp& op = ops_[i];
            if (op.kind == DiskOp::kFlushFile) {
                (*content)[op.inode] = op.content;
                continue;
            }
            if (op.kind == DiskOp::kFlushFolder) {
                continue;
            }
            const std::string folder = op.Folder();
            if (i >= lastFlush[folder]) {
                const auto it = kept.find(folder);
                if (it == kept.end() || taken[folder]++ >= it->second) {
                    continue;
                }
            }
            if (op.kind == DiskOp::kName) {
                (*names)[op.path] = op.inode;
            } else {
                names->erase(op.path);
            }
        }
    }

    bool Whole(std::size_t cut, const std::map<std::string, int>& kept) const {
        std::map<std::string, Inode> names;
        std::map<Inode, std::string> content;
        Replay(cut, kept, &names, &content);
        for (const std::string& name : {source_, target_}) {
            const auto it = names.find(name);
            if (it != names.end() && content[it->second] == archive_) {
                return true;
            }
        }
        return false;
    }

    void Note(std::string* text, std::size_t cut, const std::map<std::string, int>& kept) const {
        if (!text->empty()) {
            return;
        }
        *text = "cut after " + std::to_string(cut) + " operations:";
        for (std::size_t i = 0; i < cut; ++i) {
            static const char* const kKinds[] = {"flush", "flush folder", "name", "remove"};
            *text += std::string("\n  ") + kKinds[ops_[i].kind] + " " + ops_[i].path;
        }
        for (const auto& [folder, n] : kept) {
            *text += "\n  of the names made in " + folder + " since its flush, " +
                     std::to_string(n) + " on disk";
        }
    }

    const std::vector<DiskOp>& ops_;
    std::string source_;
    std::string target_;
    std::string archive_;
    std::map<std::string, Inode> initialNames_;
    std::map<Inode, std::string> initialContent_;
};

struct Road {
    const char* name;
    bool unnamedFiles;  // false: O_TMPFILE refused, a hidden temporary file instead
    Fault fault;
    bool lostAtSomeCut;    // expected: a cut with names on disk at once loses the archive
    bool lostInSomeState;  // expected: some state with unflushed names lost does
};

const Road kRoads[] = {
    {"unnamed file", true, Fault::kNone, false, false},
    {"hidden temporary file", false, Fault::kNone, false, false},
    // The checker's own proof: operations that are wrong on purpose.
    {"copy never flushed", true, Fault::kCopyNeverFlushed, true, true},
    {"copy never flushed, temporary file", false, Fault::kCopyNeverFlushed, true, true},
    {"source removed before the copy is named", true, Fault::kSourceGoneFirst, true, true},
    {"target folder never flushed", true, Fault::kTargetFolderUnflushed, false, true},
    {"target folder never flushed, temporary file", false, Fault::kTargetFolderUnflushed, false,
     true},
};

// Named in a failure, in place of its bytes.
void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

class PowerCut : public MoveTest, public testing::WithParamInterface<Road> {};

TEST_P(PowerCut, EveryStateKeepsTheArchiveWholeAtOneOfItsNames) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const Road& road = GetParam();
    // Not a multiple of any block or copy chunk: a short copy shows.
    const std::string archive = Pattern((1 << 20) + 4093);
    WriteAll(Other("cut.zip"), archive);
    const std::string source = Canonical(Other("cut.zip"));
    const std::string target = Canonical(C("Download/cut.zip"));
    Inode sourceInode;
    ASSERT_TRUE(InodeOfPath(source, &sourceInode));

    RecordingOps recorder(source, FolderPart(target), road.unnamedFiles, road.fault);
    MoveTuning tuning;
    tuning.chunkBytes = 64 << 10;
    tuning.ops = &recorder;
    Shell().SetMoveTuning(tuning);
    const MoveOutcome out = Move(Shell(), OtherWindows("cut.zip"), "C:\\Download\\cut.zip");

    const PowerCutModel model(recorder.ops, source, target, archive, sourceInode);
    if (road.fault == Fault::kNone) {
        ASSERT_EQ(out.result, 0);
        ASSERT_EQ(Digest(ReadAll(target)), Digest(archive));
        ASSERT_FALSE(Exists(source));
        // The record tells what happened: at the end the model holds the
        // target, on the copy's inode, and no source.
        const std::map<std::string, Inode> names = model.FinalNames();
        EXPECT_EQ(names.count(source), 0u);
        ASSERT_EQ(names.count(target), 1u);
        Inode copy;
        ASSERT_TRUE(InodeOfPath(target, &copy));
        EXPECT_EQ(names.at(target), copy);
    }

    const Verdict verdict = model.Check();
    std::printf(
        "[ power cut ] %s: %zu operations; %d cuts checked, %d lose the archive; "
        "%d states with unflushed names lost checked, %d lose the archive\n",
        road.name, recorder.ops.size(), verdict.cuts, verdict.lostAtCut, verdict.states,
        verdict.lostStates);
    EXPECT_EQ(verdict.cuts, static_cast<int>(recorder.ops.size()) + 1);
    EXPECT_EQ(verdict.lostAtCut > 0, road.lostAtSomeCut) << verdict.firstLoss;
    EXPECT_EQ(verdict.lostStates > 0, road.lostInSomeState) << verdict.firstLoss;
}

INSTANTIATE_TEST_SUITE_P(Roads, PowerCut, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                             return RowName(info.param.name);
                         });

}  // namespace
