#pragma once

// AnalyticsRules: from the shipped analytics blocklist to the web engine's content-rule JSON.
//
// The blocklist names analytics services by URL filters (regular expressions matched without
// regard to case). The content blocker accepts no alternation, so every filter is multiplied out
// into variants without `a|b` groups before it becomes a rule. Nothing here keeps state: every
// call reads what it needs and returns a fresh result, so calls from any thread are independent.

#include "core/base/Expected.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct AnalyticsRulesError {
    enum class Kind {
        NoSuchFile,     // the blocklist is not among the library's resources
        CorruptFile,    // invalid blocklist, empty filter list or filter, unexpandable alternation
        TooLarge,       // a filter multiplies out into more than maxVariants variants
        InvalidPattern, // a filter does not compile as a regular expression
        ReadFailed,     // the blocklist file cannot be read
        DecodeFailed,   // the blocklist is not JSON of the expected shape
    };

    // The file-error codes the callers know these failures by.
    static constexpr int fileNoSuchFile = 4;
    static constexpr int fileReadCorruptFile = 259;
    static constexpr int fileReadTooLarge = 263;

    Kind kind = Kind::CorruptFile;
    // fileNoSuchFile, fileReadCorruptFile or fileReadTooLarge for the first three kinds; the
    // regular-expression compiler's status for InvalidPattern; errno for ReadFailed; 0 otherwise.
    int code = 0;
    std::string message;

    bool operator==(const AnalyticsRulesError&) const = default;
};

// The blocklist resource as decoded, before validation.
struct Blocklist {
    struct Entry {
        std::string id;
        std::string urlFilter;
        bool operator==(const Entry&) const = default;
    };

    bool defaultEnabled = false;
    std::string fidelityNote;
    std::vector<Entry> entries;

    bool operator==(const Blocklist&) const = default;

    // Decodes the resource's JSON text: every key of the table must be present with its type
    // (other keys are ignored). Validation is separate (AnalyticsRules::filters).
    static Expected<Blocklist, AnalyticsRulesError> decode(std::string_view text);
};

class AnalyticsRules {
public:
    AnalyticsRules() = delete;

    static constexpr std::string_view blockedNote = "Analytics requests were blocked";
    static constexpr std::string_view nativeSafariNote = "Analytics not blocked in real Safari";

    // The resource: "analytics-blocklist.json" in the "catalogue" folder of the library bundle.
    static constexpr std::string_view resourceName = "analytics-blocklist";
    static constexpr std::string_view resourceSubdirectory = "catalogue";

    // A pattern may multiply out into at most this many texts (work list and results together).
    static constexpr std::size_t maxVariants = 64;

    // Whether the URL's host is localhost, 127.0.0.1 or ::1 (any case); false without a host.
    static bool isLoopback(std::string_view url);

    // Content-rule JSON that blocks every load except those to 127.0.0.1, localhost and [::1]
    // and to the local schemes about:, data:, blob: and file:. The host must follow "//" at once
    // (an address with a user part is blocked, whatever host it names) and end the authority,
    // with or without a port. Test and QA runs install it beside the analytics rules, so that no
    // image, fetch or socket of a page leaves the machine. One rule per form: the content blocker
    // accepts no alternation.
    static std::string_view loopbackOnlyRules();

    // The URL filters of the blocklist resource, in file order; the file is read on every call.
    static Expected<std::vector<std::string>, AnalyticsRulesError> filters();

    // The compact content-rule JSON for `filters` (nullopt: those of the blocklist resource). The
    // bytes are stable: callers name the compiled list after a digest of this text.
    static Expected<std::string, AnalyticsRulesError> encodedRules(
        const std::optional<std::vector<std::string>>& filters = std::nullopt);

    // Every group with alternatives multiplied out, one variant per alternative, sorted.
    static Expected<std::vector<std::string>, AnalyticsRulesError> webKitVariants(std::string_view pattern);

    // Compiles `pattern` as a case-insensitive regular expression; nullopt when it compiles.
    static std::optional<AnalyticsRulesError> checkPattern(std::string_view pattern);
};

}
