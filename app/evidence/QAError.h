#pragma once

// QAError: why a QA evidence run failed. Every step of the run returns its errors as values of
// this type; the run's failure path turns the first one into its FAIL line. An error carries the
// domain and code of whatever raised it (the run's own "Lumora.QA" errors, a file error, a page
// script's engine error) and, where one was given, a text; an error without a text describes
// itself as "<domain> error <code>", the way the platform names errors it has no words for.

#include "core/base/Expected.h"
#include "core/base/FileError.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct QAError {
    std::string domain;
    int code = 0;
    std::optional<std::string> text;

    static constexpr std::string_view runDomain = "Lumora.QA";
    static constexpr std::string_view notReadyText = "Fixture panes did not become ready";
    // The boards, panes or fixture data are not in the shape the scenarios build on.
    static constexpr std::string_view setUpText = "QA board set-up is not as expected";

    // The run's own errors (domain "Lumora.QA").
    static QAError run(int code, std::optional<std::string> text = std::nullopt)
    {
        return QAError { std::string(runDomain), code, std::move(text) };
    }
    // Every time-out of the run, whatever was awaited.
    static QAError notReady() { return run(1, std::string(notReadyText)); }
    // The run was cancelled (the application is shutting down) while it waited.
    static QAError cancelled() { return QAError { "Lumora.QA.Cancellation", 1, std::string("The QA evidence run was cancelled") }; }

    std::string describe() const
    {
        if (text && !text->empty())
            return *text;
        return domain + " error " + std::to_string(code);
    }

    bool operator==(const QAError&) const = default;
};

// A file error as a QA error.
inline QAError qaError(const FileError& error)
{
    return QAError { std::string(error.domainName()), error.code, error.describe() };
}

using QAResult = Expected<void, QAError>;

template<typename T>
using QAExpected = Expected<T, QAError>;

}
