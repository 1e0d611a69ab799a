/*
 * Supplies the error-page reference image for a runtime key, either from a resource image that
 * NativeCaptureVerification accepts or from live screenshots of Safari pointed at a closed
 * loopback port. errorPageReference first checks the key and tries shippedReference. Only when
 * that yields nothing does it reserve a port, use the preflight fetch to confirm the connection is
 * refused, then open the address up to twice and compare neighbouring screenshots with
 * pagePixelsMatch. Simulator commands, sleeps and preparation runs all go through the
 * JobDependencies passed in. Every screenshot overwrites the same destination file, so the file
 * left behind is the last one taken.
 */
#include "providers/safari/ErrorPageReference.h"

#include "providers/base/ProviderOutputFolder.h"
#include "providers/preflight/NativePagePreflight.h"
#include "providers/simulator/SimulatorCommandRunner.h"

#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"
#include "core/base/ResourceBundle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumora::IOSSimulatorProvider {

namespace {

namespace NCV = NativeCaptureVerification;

constexpr double settleSeconds = 2;
// Five shots after the first opening allow at most 4 comparisons of neighbouring screenshots, and
// fifteen after the second allow at most 14; pairs never span the two openings.
constexpr int firstOpeningShots = 5;
constexpr int secondOpeningShots = 15;

ProviderError failure(std::string_view message)
{
    return SimulatorProviderError { std::string(message) };
}

// A check's refusal or a recognition that could not run, as the job reports it.
ProviderError checkFailed(const NCV::VerificationError& error)
{
    return SimulatorProviderError { error.describe() };
}

// One screenshot into `destination`: a time-out gets one more run; a non-zero status ends the
// call with the tool's error output.
Expected<std::string, ProviderError> screenshot(const std::string& udid, const std::filesystem::path& destination,
    const JobDependencies& dependencies)
{
    // simctl writes the PNG to the destination path, and the bytes are read back from that file,
    // not from the tool's output.
    const std::vector<std::string> command { "simctl", "io", udid, "screenshot", "--type=png", destination.string() };
    auto shot = dependencies.run(command, screenshotTimeout);
    // Only a time-out is retried, and only once; any other runner error, or a second time-out, is
    // returned as it is.
    if (!shot && shot.error().isTimeout())
        shot = dependencies.run(command, screenshotTimeout);
    if (!shot)
        return Unexpected(shot.error());
    if (shot->status != 0) {
        // Only the tool's error output, cut by lastCharacters to 2000, goes into the message; its
        // standard output is not used.
        return Unexpected(failure(commandLabel(command) + " failed (" + decimalText(shot->status) + "): " + lastCharacters(shot->stderr, 2000)));
    }
    auto bytes = readFileBytes(destination);
    if (!bytes)
        return Unexpected(ProviderError(bytes.error()));
    return std::move(*bytes);
}

// The shipped image for `key` when the checks accept it; nothing when there is none or they
// refuse it.
Expected<std::optional<std::string>, ProviderError> shippedReference(const std::string& key, const JobDependencies& dependencies)
{
    // A missing resource or an unreadable file is no error: either returns an empty optional,
    // which sends the caller to the live capture.
    auto path = ResourceBundle::application().find("ios-" + key, "png", "NativeSafariErrorSignatures");
    if (!path)
        return std::optional<std::string> {};
    auto bytes = readFileBytes(*path);
    if (!bytes)
        return std::optional<std::string> {};
    // A check that cannot run ends the whole search with its error, while a refusal (false) only
    // falls back to the live capture.
    auto accepted = NCV::isErrorPageReference(*bytes, dependencies.layoutHint);
    if (!accepted)
        return Unexpected(checkFailed(accepted.error()));
    if (!*accepted)
        return std::optional<std::string> {};
    return std::optional<std::string>(std::move(*bytes));
}

}

// Only ASCII letters and digits, '.', '-' and '_' pass, so any multibyte UTF-8 key, a '/' and a
// key like ".." (leading dot) are all refused.
bool isReferenceKey(std::string_view key)
{
    if (key.empty() || key.front() == '.')
        return false;
    for (char c : key) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

Expected<std::uint16_t, ProviderError> reserveClosedPort()
{
    // SOCK_CLOEXEC keeps the descriptor out of any program this process later executes.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Unexpected(failure("Cannot reserve closed-port reference"));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 makes the kernel choose a free port; getsockname then reads back which one, and a
    // result of 0 still counts as failure.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool reserved = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_port != 0;
    // Closed before anything uses the port: from here on nothing listens on it.
    ::close(fd);
    if (!reserved)
        return Unexpected(failure("Cannot reserve closed-port reference"));
    return ntohs(address.sin_port);
}

Expected<std::string, ProviderError> errorPageReference(const std::string& udid, const std::string& key,
    const std::filesystem::path& directory, const JobDependencies& dependencies)
{
    // The key becomes part of file names, in the resources and in the job's folder.
    if (!isReferenceKey(key))
        return Unexpected(failure("Invalid error reference key"));
    // For the key "x-light-portrait" the file is directory/safari-error-ios-x-light-portrait.png.
    const std::filesystem::path destination = directory / ("safari-error-ios-" + key + ".png");

    auto shipped = shippedReference(key, dependencies);
    if (!shipped)
        return Unexpected(shipped.error());
    if (*shipped) {
        // The preparation runs before the image is written, so a failing preparation returns its
        // error and nothing is written.
        if (auto prepared = dependencies.prepare(udid, directory, dependencies); !prepared)
            return Unexpected(prepared.error());
        if (isSymbolicLink(destination))
            return Unexpected(failure("Error reference destination is a symlink"));
        // Mode 0600 leaves the copied image readable and writable by its owner only.
        if (auto written = writeFileAtomically(destination, **shipped, 0600); !written)
            return Unexpected(ProviderError(written.error()));
        return std::move(**shipped);
    }

    auto port = reserveClosedPort();
    if (!port)
        return Unexpected(port.error());
    const std::string address = "http://127.0.0.1:" + decimalText(*port) + std::string(closedReferencePath);
    // This fetch must fail: only "connection_refused" shows nothing listens, any other failure (a
    // time-out, say) is returned unchanged, and an answer of any kind ends the call.
    auto answered = NativePagePreflight::fetch(address);
    if (answered)
        return Unexpected(failure("Error reference port unexpectedly answered"));
    if (answered.error().code != "connection_refused")
        return Unexpected(ProviderError(answered.error()));
    // Checked before any screenshot, since simctl writes each one to this path.
    if (isSymbolicLink(destination))
        return Unexpected(failure("Error reference destination is a symlink"));

    // Each opening starts its comparisons afresh, because the earlier image is declared inside
    // this loop.
    for (int opening = 0; opening < 2; ++opening) {
        if (auto opened = runChecked({ "simctl", "openurl", udid, address }, dependencies, true, openURLTimeout); !opened)
            return Unexpected(opened.error());
        if (opening == 0) {
            // The opening may have been Safari's first launch: its tutorial would cover the page.
            dependencies.sleep(settleSeconds);
            // The preparation runs after the settle wait and before any of the first opening's
            // shots.
            if (auto prepared = dependencies.prepare(udid, directory, dependencies); !prepared)
                return Unexpected(prepared.error());
        }
        std::optional<std::string> earlier;
        for (int shot = 0; shot < (opening == 0 ? firstOpeningShots : secondOpeningShots); ++shot) {
            dependencies.sleep(settleSeconds);
            auto image = screenshot(udid, destination, dependencies);
            if (!image)
                return Unexpected(image.error());
            // An opening's first shot is only kept; from the second on, each is compared with the
            // one before it, so shots 2 and 3 alike and accepted return shot 3.
            if (earlier) {
                auto alike = NCV::pagePixelsMatch(*earlier, *image);
                if (!alike)
                    return Unexpected(checkFailed(alike.error()));
                // A matching pair that the checks refuse does not end the search; the next shot is
                // compared with this one.
                if (*alike) {
                    auto accepted = NCV::isErrorPageReference(*image, dependencies.layoutHint);
                    if (!accepted)
                        return Unexpected(checkFailed(accepted.error()));
                    if (*accepted)
                        return std::move(*image);
                }
            }
            // Kept whether or not it matched, so after a refused pair the comparison slides on by
            // one shot.
            earlier = std::move(*image);
        }
    }
    // Reached after all 20 shots without an alike pair the checks accept.
    return Unexpected(failure("Could not establish this runtime's stable Safari error-page reference"));
}

}
