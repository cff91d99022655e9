// Whole-program tests: the built Quilmera, navigator-sim and kestro-sim run as
// real processes over a prefix of their own in a temporary XDG_DATA_HOME,
// with no display. Questions are answered on a pseudo-terminal (the console
// front end) or, with standard input not a terminal, take their safe answer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosted/sqlite_hive.h"

struct RunResult {
    int exitCode = -1;    // -1: killed by a signal
    std::string out;      // standard output (on a terminal: everything shown)
    std::string err;      // standard error (empty on a terminal)
    std::string missing;  // on a terminal: the text waited for that never came
};

// One step on the terminal: wait until waitFor has been shown (after what the
// step before waited for), then type answer and Enter.
struct Exchange {
    std::string waitFor;
    std::string answer;
};

// The path of a built program in bin/.
std::string Program(const std::string& name);

// Archives made on the spot. format: "zip" or "tar.gz".
using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;  // name, contents
void MakeArchive(const std::string& path, const std::string& format, const ArchiveEntries& entries);

std::string ReadFile(const std::string& path);
// Every run of blanks and line breaks as one blank: a message as the user
// reads it, however the front end broke its lines.
std::string FoldBlanks(const std::string& text);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// The names in a folder, sorted; empty when it is missing.
std::vector<std::string> FolderNames(const std::string& path);

// What kestro-sim logged of one start.
struct ArchiverRun {
    std::string workingFolder;
    std::vector<std::string> arguments;
    std::string text;  // the whole block, listing included
};

// A prefix of its own: ${XDG_DATA_HOME}/quilmera under a temporary folder.
class Machine {
public:
    // dataHomeName: the XDG_DATA_HOME folder's name under the temporary
    // folder, so that a test can give it blanks and other letters.
    explicit Machine(const std::string& dataHomeName = "data");
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::string& Prefix() const { return prefix_; }
    // The host path of a Windows path on drive C: ("Download\\a.zip").
    std::string DriveC(const std::string& relative) const;
    // A scratch folder outside the prefix, for the files to download.
    std::string Scratch(const std::string& name) const;

    RunResult Run(const std::vector<std::string>& argv) const;
    RunResult RunOnTerminal(const std::vector<std::string>& argv,
                            const std::vector<Exchange>& script) const;
    // Several runs started together, each with standard input not a terminal.
    std::vector<RunResult> RunTogether(const std::vector<std::vector<std::string>>& argvs) const;

    // A Navigator installation's keys (navigator-sim install).
    void InstallNavigator() const;
    // drive_c/Kestro/kestro32.exe linked to kestro-sim, and its open command.
    void InstallArchiver() const;
    // The setup dialog on the console, answered Yes; browseTo, when given, is
    // typed into the folder chooser first. Returns what it showed.
    std::string SetUpAnsweringYes(const std::string& browseTo = "") const;

    // navigator-sim download FILE --url URL.
    RunResult Download(const std::string& file, const std::string& url) const;

    // The archiver's starts logged so far, once at least count of them are
    // (waiting as long as it takes: the runner bounds the test).
    std::vector<ArchiverRun> ArchiverRuns(std::size_t count) const;

    // The registry, opened afresh on each call.
    std::unique_ptr<SqliteRegistry> Registry() const;
    void SetText(HKEY root, const std::string& key, const std::string& name,
                 const std::string& text) const;
    std::string Text(HKEY root, const std::string& key, const std::string& name) const;
    // A key's values: name -> type and bytes.
    std::map<std::string, std::pair<DWORD, std::string>> Values(HKEY root,
                                                                const std::string& key) const;

private:
    std::vector<std::string> Environment() const;

    std::string root_;
    std::string dataHome_;
    std::string prefix_;
};
