#pragma once

// RunHistory: the QC engine's recent runs, read from the `runs` folder of the data folder, and
// whether the provider program's simulator work holds its machine-wide lock.
//
// A run is a folder named by its run id ("20260301-090507-ab12": date, time and four lower-case
// letters or digits) holding log.jsonl (JSON lines: url, tool, device; time and outcome in the
// last) and report.json ({url, targets: [{status, device}]}). The newest 200 qualifying folders
// by name are listed, sorted by their logs' times, newest first.
//
// The files come from another program and may be anything: every file is opened without
// following a link and without blocking (a FIFO answers at once), checked to be a regular file
// of at most 10 MiB, and read once. A scan remembers each run by the inode, size and change time
// of its two files, so that a rescan reads only what changed. The scan runs in a worker thread
// (`scanInWorker`) on inputs copied for it; one object serves one scan at a time.

#include "core/base/JSON.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct ActivityRun {
    std::string id;      // the run folder's name
    std::string time;    // display text, or "Time unavailable"
    std::string url;     // the page of the run, or empty
    std::string status;  // "error", "fail", "warn", "ok", "pass", the log's outcome, or "Running"
    std::filesystem::path directory;
    std::string device;  // device names, joined by ", "
    std::string tool;    // the tool that started the run, or "QC run"
    std::string sortTime; // the log's raw time text, or empty; the sort key

    bool operator==(const ActivityRun&) const = default;
};

class RunHistory {
public:
    static constexpr std::size_t runLimit = 200;
    static constexpr std::uint64_t fileLimit = 10 * 1024 * 1024;
    static constexpr std::string_view timeUnavailable = "Time unavailable";

    // Catalogue device identifiers and their names.
    using DeviceNames = std::map<std::string, std::string, std::less<>>;

    struct Result {
        std::vector<ActivityRun> runs;
        bool simulatorBusy = false;
    };

    // One scan of `dataFolder`: the busy probe and the runs.
    Result scan(const std::filesystem::path& dataFolder, const DeviceNames& names);

    // `scan` in a worker thread; `done` runs on the calling thread's main context.
    static void scanInWorker(std::shared_ptr<RunHistory> history, std::filesystem::path dataFolder, DeviceNames names,
        std::function<void(Result)> done);

    // MARK: Pieces

    // "^\d{8}-\d{6}-[a-z0-9]{4}$"
    static bool isRunID(std::string_view name);
    // True while another process holds an exclusive flock on `lockFile` (a missing file, a link or
    // anything that cannot be opened counts as free). Never waits.
    static bool isLocked(const std::filesystem::path& lockFile);
    // The run of one folder from the text of its log and its report (null when missing).
    static ActivityRun run(std::string id, std::filesystem::path directory, std::string_view log, const JSON& report,
        const DeviceNames& names);
    // The time text for people: medium date and medium time in the user's locale and zone.
    static std::string displayTime(double milliseconds);
    // "time · device · tool · url · status"
    static std::string line(const ActivityRun& run);

    // The QC engine's nine engine-job files (chromium, webkit, firefox × metadata, json,
    // probe.json, in that order): the first MiB of each regular one, empty for any other. Two
    // fingerprints differ when any of the files was created, removed or changed.
    static std::vector<std::string> engineJobsFingerprint(const std::filesystem::path& dataFolder);

private:
    struct FileKey {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t changed = 0; // nanoseconds
        bool operator==(const FileKey&) const = default;
    };
    struct Remembered {
        FileKey log;
        FileKey report;
        std::optional<ActivityRun> run; // nothing: the folder does not qualify
    };

    std::map<std::string, Remembered, std::less<>> m_remembered;
    // The bytes of the log being read, kept from scan to scan.
    std::string m_buffer;
};

}
