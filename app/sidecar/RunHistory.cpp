/*
 * Builds the activity list of past QC runs from the runs folder of the data directory. scan lists
 * folders whose names look like run ids, highest name first. It reads each folder's log.jsonl and
 * optional report.json with size limits and without following links, and run turns them into
 * ActivityRun rows. File keys of both files are remembered between scans, so unchanged runs are
 * reused without being read again. scanInWorker runs a scan on a GIO worker thread and returns the
 * result through a callback.
 */
#include "app/sidecar/RunHistory.h"

#include "core/base/InternetDate.h"
#include "providers/base/ProviderDataDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

namespace lumora {

namespace {

// Owns one file descriptor and closes it on destruction. It can be moved but not copied, and
// release hands the descriptor out without closing it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(other.release())
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A regular file of at most the limit in the folder `folder`, opened without following a link or
// blocking; its key, or a key that is not present.
struct OpenedFile {
    Descriptor fd;
    std::int64_t size = 0;
};

std::optional<OpenedFile> openSmallRegularFile(int folder, const char* name, std::uint64_t limit, struct stat& info)
{
    // O_NONBLOCK stops the open of a FIFO from waiting for a writer. fstat on the open descriptor
    // checks the very file that will be read.
    Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || std::uint64_t(info.st_size) > limit)
        return std::nullopt;
    OpenedFile opened;
    opened.size = info.st_size;
    opened.fd = std::move(fd);
    return opened;
}

// The whole file into `bytes`, no more than `limit` bytes (a file that grew past it since fstat
// is refused). The caller keeps `bytes` from file to file: its memory is allocated once.
bool readAll(int fd, std::uint64_t limit, std::string& bytes)
{
    bytes.clear();
    // One byte more than the limit is requested, so growth past the limit shows: with a limit of
    // 10, reading eleven bytes makes the call fail.
    std::size_t capacity = std::size_t(limit) + 1;
    if (bytes.capacity() < capacity)
        bytes.reserve(capacity);
    bytes.resize(capacity);
    std::size_t filled = 0;
    while (filled < capacity) {
        ssize_t got = ::read(fd, bytes.data() + filled, capacity - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return filled <= limit;
}

const std::string& statusOrder(std::size_t index)
{
    // Worst status first; the index must be below 5.
    static const std::array<std::string, 5> order { "error", "fail", "warn", "ok", "pass" };
    return order[index];
}

// The first MiB of a regular file, opened without following a link or blocking; empty otherwise.
std::string firstMebibyte(const std::filesystem::path& file)
{
    constexpr std::size_t limit = 1024 * 1024;
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        ssize_t got = ::read(fd.get(), bytes.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as end of file does, keeping what was read so far.
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}

std::vector<std::string> RunHistory::engineJobsFingerprint(const std::filesystem::path& dataFolder)
{
    std::vector<std::string> fingerprint;
    // Nine entries in a fixed order, with an empty string for any file that is missing or not
    // regular. Comparing two fingerprints therefore shows whether any job file changed.
    for (const char* id : { "chromium", "webkit", "firefox" }) {
        for (const char* suffix : { "metadata", "json", "probe.json" })
            fingerprint.push_back(firstMebibyte(dataFolder / "engine-jobs" / (std::string(id) + "." + suffix)));
    }
    return fingerprint;
}

bool RunHistory::isRunID(std::string_view name)
{
    // A run id is 20 characters: 8 digits, a dash, 6 digits, a dash, then 4 digits or lowercase
    // letters.
    if (name.size() != 20 || name[8] != '-' || name[15] != '-')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (i == 8 || i == 15)
            continue;
        bool digit = c >= '0' && c <= '9';
        if (i < 15 && !digit)
            return false;
        if (i > 15 && !digit && !(c >= 'a' && c <= 'z'))
            return false;
    }
    return true;
}

bool RunHistory::isLocked(const std::filesystem::path& lockFile)
{
    Descriptor fd(::open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    // A lock held elsewhere fails with EWOULDBLOCK. A missing file or any other failure counts as
    // unlocked, and a lock this call obtains is released at once.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd.get(), LOCK_UN);
    return false;
}

std::string RunHistory::displayTime(double milliseconds)
{
    // Formats milliseconds since the epoch as a medium date and time in the default ICU locale. If
    // the formatter cannot be created, the unavailable text is returned.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!format)
        return std::string(timeUnavailable);
    icu::UnicodeString text;
    format->format(milliseconds, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

ActivityRun RunHistory::run(std::string id, std::filesystem::path directory, std::string_view log, const JSON& report,
    const DeviceNames& names)
{
    std::string logURL;
    std::string tool;
    std::vector<std::string> devices;
    JSON last;
    std::size_t start = 0;
    // Every line that decodes as JSON is read. Later url and tool values replace earlier ones,
    // devices accumulate, and the last decoded line supplies the outcome and time. Looping while
    // start <= size also visits a final line that has no line feed.
    while (start <= log.size()) {
        std::size_t end = log.find('\n', start);
        std::string_view text = log.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? log.size() + 1 : end + 1;
        if (text.empty())
            continue;
        auto line = JSON::decode(text);
        if (!line)
            continue;
        if (const std::string& url = (*line)["url"].string(); !url.empty())
            logURL = url;
        if (const std::string& named = (*line)["tool"].string(); !named.empty())
            tool = named;
        if (const std::string& device = (*line)["device"].string(); !device.empty())
            devices.push_back(device);
        last = std::move(*line);
    }

    std::set<std::string> statuses;
    for (const JSON& target : report["targets"].array()) {
        statuses.insert(target["status"].string());
        if (const std::string& device = target["device"].string(); !device.empty())
            devices.push_back(device);
    }

    ActivityRun run;
    // The worst report status found, in the order error, fail, warn, ok, pass, overrides the log's
    // outcome. Without report targets the outcome stands, or "Running" when the log has none.
    run.status = last["outcome"].string().empty() ? "Running" : last["outcome"].string();
    for (std::size_t i = 0; i < 5; ++i) {
        if (statuses.contains(statusOrder(i))) {
            run.status = statusOrder(i);
            break;
        }
    }
    const std::string& reportURL = report["url"].string();
    run.url = !reportURL.empty() ? reportURL : logURL;

    // Devices from the log and the report are sorted and deduplicated by id before being mapped to
    // names. An id with no name, or an empty name, is shown as the id itself.
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    for (const std::string& device : devices) {
        if (!run.device.empty())
            run.device += ", ";
        auto named = names.find(device);
        run.device += named != names.end() && !named->second.empty() ? named->second : device;
    }

    // sortTime keeps the log's raw time text for ordering. A time that does not parse shows the
    // unavailable text.
    run.sortTime = last["time"].string();
    auto parsed = InternetDate::parse(run.sortTime);
    run.time = parsed ? displayTime(*parsed) : std::string(timeUnavailable);
    run.tool = tool.empty() ? "QC run" : tool;
    run.id = std::move(id);
    run.directory = std::move(directory);
    return run;
}

std::string RunHistory::line(const ActivityRun& run)
{
    return run.time + " · " + run.device + " · " + run.tool + " · " + run.url + " · " + run.status;
}

RunHistory::Result RunHistory::scan(const std::filesystem::path& dataFolder, const DeviceNames& names)
{
    Result result;
    // The simulator counts as busy while another holder has the provider lock file.
    result.simulatorBusy = isLocked(dataFolder / std::string(IOSSimulatorProvider::providerLockName));

    std::filesystem::path runsFolder = dataFolder / "runs";
    Descriptor runs(::open(runsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> candidates;
    if (runs) {
        // The listing gets a descriptor of its own; `runs` stays for the lookups below.
        if (DIR* listing = ::fdopendir(::dup(runs.get()))) {
            // readdir also returns . and .., which isRunID rejects along with any other name.
            while (dirent* entry = ::readdir(listing)) {
                if (isRunID(entry->d_name))
                    candidates.emplace_back(entry->d_name);
            }
            ::closedir(listing);
        }
    }
    // Descending name order means the run limit keeps the highest names.
    std::sort(candidates.begin(), candidates.end(), std::greater<>());

    auto keyOf = [](const struct stat& info) {
        // The key combines device, inode, size and modification time in nanoseconds. A change to
        // any of them marks the file as changed.
        return FileKey { true, info.st_dev, info.st_ino, info.st_size,
            std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
    };
    // The key of a small regular file (a key that is not present for anything else).
    auto statKey = [&](const std::string& path) {
        struct stat info {};
        if (::fstatat(runs.get(), path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || std::uint64_t(info.st_size) > fileLimit)
            return FileKey {};
        return keyOf(info);
    };
    std::map<std::string, Remembered, std::less<>> seen;
    for (const std::string& name : candidates) {
        // The limit counts only runs added to the result, so folders without a readable log do not
        // use it up.
        if (result.runs.size() >= runLimit)
            break;
        struct stat folderInfo {};
        if (::fstatat(runs.get(), name.c_str(), &folderInfo, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(folderInfo.st_mode))
            continue;
        // An unchanged run costs two stats. The names through the run's folder could follow a
        // link put there since: their keys then differ from the remembered ones, and the files
        // are opened the careful way below.
        auto known = m_remembered.find(name);
        // A missing report gives FileKey {} both in the remembered entry and now, so a run without
        // a report still takes the fast path. A folder remembered with no run (an unreadable log)
        // is skipped without rereading while its keys hold.
        if (known != m_remembered.end() && known->second.log.present && known->second.log == statKey(name + "/log.jsonl")
            && known->second.report == statKey(name + "/report.json")) {
            if (known->second.run)
                result.runs.push_back(*known->second.run);
            // extract moves the remembered entry into seen without copying its run.
            seen.insert(m_remembered.extract(known));
            continue;
        }

        Descriptor folder(::openat(runs.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder)
            continue;
        struct stat logInfo {};
        auto log = openSmallRegularFile(folder.get(), "log.jsonl", fileLimit, logInfo);
        if (!log)
            continue;
        struct stat reportInfo {};
        auto report = openSmallRegularFile(folder.get(), "report.json", fileLimit, reportInfo);
        // The keys come from the descriptors just opened, so they describe the files actually
        // read.
        Remembered current { keyOf(logInfo), report ? keyOf(reportInfo) : FileKey {}, std::nullopt };
        // A log that is too large, unreadable or not valid UTF-8 leaves run empty. A report that
        // fails to read or decode gives a null document, but the run is still built.
        if (readAll(log->fd.get(), fileLimit, m_buffer) && isValidUTF8(m_buffer)) {
            JSON document;
            std::string reportBytes;
            if (report && readAll(report->fd.get(), fileLimit, reportBytes)) {
                if (auto decoded = JSON::decode(reportBytes))
                    document = std::move(*decoded);
            }
            current.run = run(name, runsFolder / name, m_buffer, document, names);
        }
        if (current.run)
            result.runs.push_back(*current.run);
        seen.emplace(name, std::move(current));
    }
    // Replacing the cache with this scan's entries forgets folders that vanished or fell outside
    // the run limit.
    m_remembered = std::move(seen);

    // Sorts newest time first by text comparison. Runs with equal times keep their descending name
    // order.
    std::stable_sort(result.runs.begin(), result.runs.end(),
        [](const ActivityRun& a, const ActivityRun& b) { return a.sortTime > b.sortTime; });
    return result;
}

namespace {

// Owned by the task as its data, and deleted when the task is finalised after the callback.
struct WorkerScan {
    std::shared_ptr<RunHistory> history;
    std::filesystem::path dataFolder;
    RunHistory::DeviceNames names;
    RunHistory::Result result;
    std::function<void(RunHistory::Result)> done;
};

}

void RunHistory::scanInWorker(std::shared_ptr<RunHistory> history, std::filesystem::path dataFolder, DeviceNames names,
    std::function<void(Result)> done)
{
    auto* work = new WorkerScan { std::move(history), std::move(dataFolder), std::move(names), {}, std::move(done) };
    // GTask runs this callback on the main context of the thread that called scanInWorker. The
    // callback passes on the result moved out of the task data.
    GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer) {
        auto* work = static_cast<WorkerScan*>(g_task_get_task_data(G_TASK(result)));
        work->done(std::move(work->result));
    }, nullptr);
    g_task_set_task_data(task, work, [](gpointer data) { delete static_cast<WorkerScan*>(data); });
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<WorkerScan*>(data);
        // The scan runs on a worker thread, and the shared pointer keeps the history alive until
        // the task ends.
        work->result = work->history->scan(work->dataFolder, work->names);
        g_task_return_boolean(task, TRUE);
    });
    // The running task holds its own reference, so the caller's reference can be dropped at once.
    g_object_unref(task);
}

}
