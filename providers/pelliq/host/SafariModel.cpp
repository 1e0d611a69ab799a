/*
 * Reads and replaces one simulator's Safari object in the shared JSON state file. Each call takes
 * an exclusive flock on the lock file beside it and rereads the whole file. It then finds the
 * device by a case-blind UDID match across every runtime. An update rebuilds the document with
 * `with`, from the device outward, and writes it atomically while the lock is still held.
 */
#include "providers/pelliq/host/SafariModel.h"

#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace lumora::Pelliq {

namespace {

// Lengths must agree first; then ASCII letters compare case-blind, so "ab-1" matches "AB-1".
bool sameUdid(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The state file's lock, held while this lives.
class StateLock {
public:
    explicit StateLock(const std::filesystem::path& state)
    {
        std::string path = state.string() + ".lock";
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = "cannot open " + path + ": " + std::strerror(errno);
            return;
        }
        // A signal can interrupt flock: EINTR retries, and any other error is recorded without
        // holding the lock, so callers must check error().
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = "cannot lock " + path + ": " + std::strerror(errno);
                break;
            }
        }
    }
    // Closing the descriptor releases the flock.
    ~StateLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

// A device's place in the decoded state: the runtime key and the index in that runtime's device
// list.
struct Located {
    JSON state;
    std::string runtime;
    std::size_t index = 0;
};

Expected<Located, std::string> locate(const std::filesystem::path& path, std::string_view udid)
{
    auto bytes = readFileBytes(path);
    if (!bytes)
        return Unexpected("cannot read the simulator state: " + bytes.error().describe());
    auto state = JSON::decode(*bytes);
    if (!state || !state->isObject())
        return Unexpected(std::string("the simulator state is not a JSON object"));
    // Runtimes are walked in the order the JSON object yields them, and the first matching device
    // wins.
    for (const auto& [runtime, devices] : (*state)["devices"].object()) {
        for (std::size_t i = 0; i < devices.array().size(); ++i) {
            if (sameUdid(devices.array()[i]["udid"].string(), udid))
                return Located { *state, runtime, i };
        }
    }
    return Unexpected("no simulator has the UDID " + std::string(udid));
}

}

SafariModel::SafariModel(std::filesystem::path state, std::string udid)
    : m_state(std::move(state))
    , m_udid(std::move(udid))
{
}

Expected<JSON, std::string> SafariModel::read() const
{
    StateLock lock(m_state);
    if (!lock.error().empty())
        return Unexpected(lock.error());
    auto found = locate(m_state, m_udid);
    if (!found)
        return Unexpected(found.error());
    const JSON& safari = found->state["devices"][found->runtime][found->index]["safari"];
    // A missing or non-object "safari" member reads as an empty object, so a device where Safari
    // never ran still succeeds.
    return safari.isObject() ? safari : JSON::emptyObject();
}

Expected<void, std::string> SafariModel::update(const std::function<JSON(const JSON&)>& change) const
{
    StateLock lock(m_state);
    if (!lock.error().empty())
        return Unexpected(lock.error());
    auto found = locate(m_state, m_udid);
    if (!found)
        return Unexpected(found.error());
    const JSON& devices = found->state["devices"];
    JSON::Array list = devices[found->runtime].array();
    const JSON& current = list[found->index]["safari"];
    // `change` always receives an object, the same one read() would return.
    list[found->index] = list[found->index].with("safari", change(current.isObject() ? current : JSON::emptyObject()));
    JSON state = found->state.with("devices", devices.with(found->runtime, JSON(std::move(list))));
    // Writing before the lock is released keeps this read-modify-write from interleaving with any
    // other holder of the lock.
    if (auto written = writeFileAtomically(m_state, state.encodePretty() + "\n", 0600); !written)
        return Unexpected("cannot write the simulator state: " + written.error().describe());
    return {};
}

}
