#pragma once

// NativePagePreflight: the page fetched once on this machine before any simulator work. It proves
// that the address answers with HTTP, keeps the status, and takes the words a reader would see
// on the page (marker words). After Safari has shown the page, the page check reads the
// screenshot's page area and requires at least three of these words, so that a screenshot of
// another page, an empty page or an error page cannot pass.
//
// The fetch is synchronous for its caller. It runs libsoup on a private main context that it
// iterates on the calling thread in slices of at most 50 ms, looking at the provider's
// cancellation between slices; there is no second thread. Nothing is kept between fetches: no
// cookies, no cache, a plain GET with no headers of our own. Redirects are followed by hand
// (at most 20) under a policy: only to http and https, never to an address with a user part,
// and in test runs (LUMORA_TEST_RUN=1) only to loopback hosts; a redirect that is not followed
// is judged as the final response.
//
// The body is read in chunks and the fetch stops as soon as it passes 8 MiB, so an endless or
// huge response costs neither time nor memory.

#include "providers/simulator/SimulatorCommandRunner.h"
#include "providers/simulator/SimulatorProviderError.h"

#include "core/base/Expected.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

typedef struct _GError GError;

namespace lumora::NativePagePreflight {

// The status of the final response (200…399) and the marker words of its body (at least three).
struct Page {
    int status = 0;
    std::set<std::string> words;

    bool operator==(const Page&) const = default;
};

inline constexpr double requestTimeoutSeconds = 60;  // one read or connect without progress
inline constexpr double resourceTimeoutSeconds = 65; // the whole fetch, redirects included
inline constexpr double waitTimeoutSeconds = 66;     // the caller's overall wait
inline constexpr double waitSliceSeconds = 0.05;
inline constexpr std::size_t largestBody = 8388608; // bytes, inclusive
inline constexpr std::size_t minimumMarkerWords = 3;
inline constexpr std::size_t minimumWordLength = 4; // user-perceived characters
inline constexpr int mostRedirects = 20;

inline constexpr std::string_view notUTF8Message = "Safari preflight needs a UTF-8 page under 8 MiB for positive pixel verification";
inline constexpr std::string_view noMarkerMessage = "Page has no readable response marker; native capture cannot be verified";

// MARK: Entry points

// Fetches `url` and returns its status and marker words. Fails with a SimulatorProviderError
// (isTimeout always false): "dns_failed", "connection_refused", "navigation_timeout" or
// "provider_failed" with "Safari preflight: " and the loading error's text; "http_" + status
// for a status outside 200…399; "provider_failed" for a body that is empty, over 8 MiB or not
// UTF-8, and for fewer than three marker words; "app_quit" when the provider is being stopped.
Expected<Page, SimulatorProviderError> fetch(const std::string& url);

// The marker words of an HTML text: script, style and head elements, every remaining tag and
// every character entity are removed (entities are dropped, not decoded), then `markerWords`.
std::set<std::string> visibleMarkerWords(std::string_view html);

// The words of a text: lowercased and composed (NFC), split at every character that is not a
// Unicode letter, mark or digit, keeping those of at least four user-perceived characters that
// are not ignored.
std::set<std::string> markerWords(std::string_view text);

// Words that Safari's own pages and addresses are made of, never taken as marker words.
const std::set<std::string>& ignoredWords();

// MARK: Building blocks

struct FetchOptions {
    double requestTimeout = requestTimeoutSeconds;
    double resourceTimeout = resourceTimeoutSeconds;
    double waitTimeout = waitTimeoutSeconds;
    // Read between slices; by default the process-wide cancellation.
    IOSSimulatorProvider::CancellationCheck cancelled;
    // Redirects only to loopback hosts; by default whether LUMORA_TEST_RUN is "1".
    std::optional<bool> testRun;
};

Expected<Page, SimulatorProviderError> fetch(const std::string& url, const FetchOptions& options);

// Whether a redirect to `location` (an absolute address) is followed: http or https, no user
// part, and in a test run a host of "localhost", "127.0.0.1" or "::1".
bool followsRedirect(std::string_view location, bool testRun);

// The code of a loading error: "dns_failed" for name resolution, "connection_refused",
// "navigation_timeout" for a time-out, else "provider_failed".
std::string errorCode(const GError* error);

// The text lowercased as the root locale does it (invalid UTF-8 read as U+FFFD).
std::string lowercased(std::string_view text);

// True when `bytes` is well-formed UTF-8 (NUL characters included).
bool isUTF8(std::string_view bytes);

}
