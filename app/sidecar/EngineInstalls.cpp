/*
 * Keeps per-engine bookkeeping for installs, cancels and removals, and the texts shown for them.
 * The start methods mark an engine busy and clear its leftovers. applyProgress turns each progress
 * object into a text and a percentage, installEnded replays the whole output and then settles
 * success, failure or cancellation, and cancelEnded and removeEnded clear the running action and
 * record any error. applyListing merges an engine listing but leaves alone any install this
 * process runs; the installEnds counters let a listing that began before an install ended be
 * recognized as stale.
 */
#include "app/sidecar/EngineInstalls.h"

#include "app/sidecar/agents/AgentText.h"
#include "app/sidecar/EngineOutput.h"
#include "core/base/Characters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace lumora {

namespace {

// Only these three identifiers ever pass the install and remove guards; any other listed engine
// never gets an install or a removal.
constexpr std::array<std::string_view, 3> installable { "chromium", "webkit", "firefox" };

bool isInstallable(std::string_view id)
{
    return std::find(installable.begin(), installable.end(), id) != installable.end();
}

// A byte count of a progress object: `key` when present and not null (0 when it is no number),
// else `key`_mb in decimal megabytes.
double byteCount(const JSON& progress, std::string_view key)
{
    // For example, no "received" but "received_mb": 12.5 gives 12,500,000 bytes.
    const JSON& bytes = progress[key];
    if (bytes.exists())
        return bytes.number();
    return progress[std::string(key) + "_mb"].number() * 1000000;
}

std::string decimal(int value)
{
    char text[16];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    // On a conversion failure the text ends at its start, so the result is empty; any int fits in
    // 16 characters.
    return std::string(text, error == std::errc() ? end : text);
}

// The pieces of `text` between line feeds, empty ones left out.
std::vector<std::string_view> pieces(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t start = 0;
    // "a\n\nb" gives "a" and "b": the empty piece is skipped, and a last piece with no line feed
    // is still kept.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

}

// MARK: Guards and starts

bool EngineInstalls::mayInstall(const std::string& id, const JSON& entry) const
{
    // An entry listed as available blocks an install even when its status is "failed".
    return isInstallable(id) && !installing.contains(id) && !engineActions.contains(id) && !entry["available"].boolean();
}

bool EngineInstalls::mayRemove(const std::string& id) const
{
    return isInstallable(id) && !installing.contains(id) && !engineActions.contains(id);
}

// A new start drops the previous cancellation, percentage and error, so a retry is not read as
// cancelled or failed; localInstalls marks the install as this process's own.
void EngineInstalls::installStarted(const std::string& id)
{
    installing.insert(id);
    localInstalls.insert(id);
    cancelledInstalls.erase(id);
    installPercent.erase(id);
    installErrors.erase(id);
    installProgress[id] = std::string(connectingText);
}

void EngineInstalls::removeStarted(const std::string& id)
{
    engineActions.insert(id);
    installProgress[id] = std::string(removingText);
}

// MARK: What the engine reports

void EngineInstalls::applyProgress(const JSON& progress, const std::string& id)
{
    const std::string& phase = progress["phase"].string();
    const std::string& message = progress["message"].string();
    // A non-empty message becomes the text first, but most phase branches below overwrite it; it
    // survives for "failed", "error" and unknown phases.
    if (!message.empty())
        installProgress[id] = message;

    if (phase == "download") {
        double received = byteCount(progress, "received");
        double total = byteCount(progress, "total");
        if (total > 0) {
            // Received 50,000,000 of 200,000,000 bytes gives 25 and "Installing 25% · 50 of 200
            // MB". The clamp caps a received count above the total at 100.
            double percent = received / total * 100;
            percent = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 100.0);
            installPercent[id] = percent;
            // In 0…100 and not NaN: the conversion is defined.
            installProgress[id] = "Installing " + decimal(int(percent)) + "% · " + EngineTexts::megabytes(received) + " of "
                + EngineTexts::megabytes(total) + " MB";
        } else {
            // With no positive total the percentage is removed, which switches the row from its
            // bar to its spinner.
            installPercent.erase(id);
            installProgress[id] = "Downloading · " + EngineTexts::megabytes(received) + " MB received";
        }
    } else if (phase == "extract") {
        installPercent.erase(id);
        installProgress[id] = "Extracting downloaded engine…";
    } else if (phase == "verify") {
        installPercent.erase(id);
        installProgress[id] = "Verifying installation…";
    } else if (phase == "failed" || phase == "error") {
        installErrors[id] = message;
    } else if (phase == "cancelled") {
        cancelledInstalls.insert(id);
        installProgress[id] = std::string(cancelledText);
    } else if (phase == "done") {
        installProgress[id] = std::string(installedText);
    }
}

void EngineInstalls::installEnded(const std::string& id, std::string_view output, std::string_view errorText, int status)
{
    // The output is decoded lossily and replayed in full, so the last progress object decides the
    // state even if a line arrived late or without a line feed; lines that are not JSON are
    // skipped.
    std::string text = decodeUTF8Lossily(output);
    for (std::string_view line : pieces(text)) {
        if (auto progress = JSON::decode(line))
            applyProgress(*progress, id);
    }
    localInstalls.erase(id);
    installing.erase(id);
    // Counted only after installing is cleared; applyListing compares this count against a
    // listing's snapshot to drop that listing's stale "installing".
    ++installEnds[id];

    // A cancellation wins over any exit status, so an install killed by a cancel never reads as
    // failed.
    if (cancelledInstalls.contains(id)) {
        installErrors.erase(id);
        installProgress[id] = std::string(cancelledText);
        return;
    }
    if (status != 0) {
        std::string error;
        // The error is chosen in order: a message from a "failed" or "error" phase, then the last
        // standard-error line carrying a JSON error message (scanned from the end), then the whole
        // trimmed error text, then the generic text.
        if (auto known = installErrors.find(id); known != installErrors.end()) {
            error = known->second;
        } else {
            std::optional<std::string> lineMessage;
            auto lines = pieces(errorText);
            for (auto line = lines.rbegin(); line != lines.rend() && !lineMessage; ++line)
                lineMessage = EngineOutput::errorLineMessage(*line);
            if (lineMessage)
                error = *lineMessage;
            else if (!errorText.empty())
                error = agenttext::trimmed(errorText);
            else
                error = std::string(installFailedText);
        }
        installErrors[id] = error;
        installProgress[id] = error;
        return;
    }
    installErrors.erase(id);
    installProgress[id] = std::string(installedText);
}

void EngineInstalls::cancelEnded(const std::string& id, std::string_view errorText, int status)
{
    engineActions.erase(id);
    if (status != 0) {
        // A failed cancel records its error and releases the action, but leaves the install marked
        // as running.
        installErrors[id] = errorText.empty() ? std::string(cancelFailedText) : std::string(errorText);
        return;
    }
    if (!installing.contains(id)) {
        // The install's end came first. One that finished stays installed; one that failed did
        // so because the cancel stopped it.
        if (installErrors.erase(id))
            installProgress[id] = std::string(cancelledText);
        return;
    }
    // The install is still running, so its end will read as cancelled rather than failed.
    cancelledInstalls.insert(id);
    installProgress[id] = std::string(cancellingText);
}

void EngineInstalls::removeEnded(const std::string& id, std::string_view errorText, int status)
{
    engineActions.erase(id);
    if (status != 0) {
        // Remembered so that a later listing that still reports the engine as available does not
        // erase this error.
        retryRemovals.insert(id);
        installErrors[id] = errorText.empty() ? std::string(removeFailedText) : std::string(errorText);
    } else {
        retryRemovals.erase(id);
        installErrors.erase(id);
    }
    // The "Removing…" text is dropped whether the removal worked or not.
    installProgress.erase(id);
}

void EngineInstalls::applyListing(const JSON::Array& entries, const std::optional<std::map<std::string, unsigned>>& endsAtStart)
{
    // Identifiers missing from either map count as 0, and without a snapshot nothing counts as
    // ended. For example, a snapshot of 1 and a current count of 2 means an install ended after
    // the listing began.
    auto endedSinceStart = [&](const std::string& id) {
        if (!endsAtStart)
            return false;
        auto now = installEnds.find(id);
        auto then = endsAtStart->find(id);
        return (now == installEnds.end() ? 0u : now->second) != (then == endsAtStart->end() ? 0u : then->second);
    };
    for (const JSON& entry : entries) {
        const std::string& id = entry["id"].string();
        const std::string& status = entry["status"].string();
        if (status == "installing" && endedSinceStart(id))
            continue;
        // An install that another process runs, or one this process runs that is still going: it
        // is marked running and the entry's nested progress is applied.
        if (status == "installing") {
            installing.insert(id);
            applyProgress(entry["progress"], id);
            continue;
        }
        // The local install's own output and end own its state, so the listing is ignored for it.
        if (localInstalls.contains(id))
            continue;
        installing.erase(id);
        // An available engine with no failed removal clears any error and text. For a "failed"
        // entry, the nested error message is preferred over the top-level one, and an empty
        // message keeps the previous error.
        if (entry["available"].boolean() && !retryRemovals.contains(id)) {
            installErrors.erase(id);
            installProgress.erase(id);
        } else if (status == "failed") {
            const std::string& nested = entry["error"]["message"].string();
            const std::string& message = !nested.empty() ? nested : entry["message"].string();
            if (!message.empty())
                installErrors[id] = message;
        }
    }
}

// MARK: Texts and the engine list

namespace EngineTexts {

std::string megabytes(double bytes)
{
    // NaN and negative values become 0. For example, 1,499,999 bytes gives 1.499999, written as
    // "1"; 250,400,000 gives "250".
    double value = std::isnan(bytes) ? 0 : std::max(bytes, 0.0) / 1000000;
    // Fixed with no decimals: printf's "%.0f" digits, rounded the same way, without a locale.
    char text[400];
    // 400 characters hold any finite double written in fixed form with no decimals.
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

std::string displayName(std::string_view id)
{
    // Two identifiers share the iOS Simulator name.
    static const std::array<std::pair<std::string_view, std::string_view>, 7> names { {
        { "system-webkit", "Safari (System WebKit)" },
        { "ios-simulator", "Safari (iOS Simulator)" },
        { "real-mobile", "Safari (iOS Simulator)" },
        { "android-emulator", "Chrome (Android Emulator)" },
        { "chromium", "Chrome (Chromium)" },
        { "webkit", "Safari (Playwright WebKit)" },
        { "firefox", "Firefox" },
    } };
    for (const auto& [known, name] : names) {
        if (known == id)
            return std::string(name);
    }
    return std::string(id);
}

std::string shortName(std::string_view id)
{
    if (id == "chromium")
        return "Chromium";
    if (id == "firefox")
        return "Firefox";
    if (id == "webkit")
        return "WebKit";
    return displayName(id);
}

std::optional<std::string> downloadSummary(const std::vector<JSON>& missingEntries)
{
    if (missingEntries.empty())
        return std::nullopt;
    double total = 0;
    for (const JSON& entry : missingEntries) {
        const JSON& size = entry["download_size_bytes"];
        // The test "!(x > 0)" also rejects NaN. Sizes of 100,000,000 and 150,000,000 give "Approx.
        // 250 MB download in total"; one entry lacking a size gives nothing.
        if (!size.isNumber() || !(size.number() > 0))
            return std::nullopt;
        total += size.number();
    }
    return "Approx. " + megabytes(total) + " MB download in total";
}

JSON carryingKnownSizes(const JSON& element, const JSON& previousEntry)
{
    // Anything other than an object is replaced by an empty object, which then receives only the
    // carried sizes.
    JSON carried = element.isObject() ? element : JSON::emptyObject();
    for (const char* key : { "download_size_bytes", "installed_size_bytes" }) {
        // A size is copied only where the received entry has none, so a newly reported size always
        // wins over the previous one.
        if (!carried[key].exists() && previousEntry[key].exists())
            carried = carried.with(key, previousEntry[key]);
    }
    return carried;
}

}

}
