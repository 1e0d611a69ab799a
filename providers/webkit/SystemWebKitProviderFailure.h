#pragma once

// How a system-WebKit render fails. Whatever stops a render is a RenderError, one of:
//   ProviderFailure  the renderer's own refusal: an English sentence for people and a stable
//                    snake_case code for programs (a job check, a page that may not load, …);
//   LoadError        the web engine's error for a page load (its GError as it came), and whether
//                    the load also reported certificate problems;
//   JSONError        a text that had to be JSON was not (the job itself, a script's output).
// The render task turns every RenderError into the failure record's message and code through
// `providerFailure`, the one error-code map of the render path: a ProviderFailure keeps its
// code, a load error is sorted by what went wrong, anything else is "provider_failed". The message
// is always the error's own text.

#include "core/base/JSON.h"

#include <glib.h>

#include <string>
#include <string_view>
#include <variant>

namespace lumora {

struct ProviderFailure {
    // The codes the render path reports; every other error is "provider_failed".
    static constexpr std::string_view providerFailed = "provider_failed";
    static constexpr std::string_view invalidArgument = "invalid_argument";
    static constexpr std::string_view navigationTimeout = "navigation_timeout";
    static constexpr std::string_view connectionRefused = "connection_refused";
    static constexpr std::string_view dnsFailed = "dns_failed";
    static constexpr std::string_view tlsError = "tls_error";
    static constexpr std::string_view appQuit = "app_quit";

    std::string message;
    std::string code = std::string(providerFailed);

    // The failure as people read it: its message.
    const std::string& description() const { return message; }

    bool operator==(const ProviderFailure&) const = default;
};

struct LoadError {
    GQuark domain = 0;
    int code = 0;
    std::string message;
    // The load reported certificate errors ("load-failed-with-tls-errors"), whatever its error.
    bool tlsErrorsRaised = false;

    // A copy of `error`; a missing error becomes a load error without domain and with a generic
    // message, so nothing is lost on the way to the failure record.
    static LoadError from(const GError* error, bool tlsErrorsRaised = false);

    bool operator==(const LoadError&) const = default;
};

using RenderError = std::variant<ProviderFailure, LoadError, JSONError>;

// The message and code the failure record reports for `error`:
//   ProviderFailure                                    its own message and code
//   certificate errors raised, or any G_TLS_ERROR      "tls_error"
//   any G_RESOLVER_ERROR (the host name did not resolve) "dns_failed"
//   G_IO_ERROR_CONNECTION_REFUSED                      "connection_refused"
//   G_IO_ERROR_TIMED_OUT                               "navigation_timeout"
//   every other load error, a JSON error               "provider_failed"
ProviderFailure providerFailure(const RenderError& error);

}
