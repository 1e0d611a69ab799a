#pragma once

// PaneDialog: one page dialog (alert, confirm, prompt) or HTTP sign-in waiting for the user's
// answer. The pane's runtime publishes at most one at a time; the pane card shows it as a sheet
// (PaneDialogSheet). The completion answers the engine; whoever calls `answer` first takes it,
// so a dialog is answered at most once. A dialog dropped without an answer is answered as
// cancelled, so that the page never waits for good.
//
// Main thread only.

#include "core/base/UUID.h"

#include <functional>
#include <optional>
#include <string>

namespace lumora {

class PaneDialog {
public:
    // (OK pressed, the answer text: a prompt's text or the encoded credentials; nothing when
    // cancelled).
    using Completion = std::function<void(bool, const std::optional<std::string>&)>;

    PaneDialog(std::string kind, std::string message, std::string origin, std::string defaultText, Completion completion)
        : m_id(UUID::random())
        , m_kind(std::move(kind))
        , m_message(std::move(message))
        , m_origin(std::move(origin))
        , m_defaultText(std::move(defaultText))
        , m_completion(std::move(completion))
    {
    }
    ~PaneDialog() { cancel(); }
    PaneDialog(const PaneDialog&) = delete;
    PaneDialog& operator=(const PaneDialog&) = delete;

    const UUID& id() const { return m_id; }
    // "alert", "confirm", "prompt" or "authentication".
    const std::string& kind() const { return m_kind; }
    const std::string& message() const { return m_message; }
    // The host the dialog speaks for.
    const std::string& origin() const { return m_origin; }
    const std::string& defaultText() const { return m_defaultText; }
    bool answered() const { return !m_completion; }

    // Takes the completion and calls it; false when the dialog was answered already.
    bool answer(bool ok, const std::optional<std::string>& text)
    {
        if (!m_completion)
            return false;
        Completion completion = std::move(m_completion);
        m_completion = nullptr;
        completion(ok, text);
        return true;
    }
    // Answers as cancelled: (false, nothing).
    bool cancel()
    {
        static const std::optional<std::string> none;
        return answer(false, none);
    }

    static constexpr std::string_view signInMessage = "Sign in to this website";
    static constexpr std::string_view signInFailed = "Sign-in failed. Reload to try again.";

private:
    UUID m_id;
    std::string m_kind;
    std::string m_message;
    std::string m_origin;
    std::string m_defaultText;
    Completion m_completion;
};

}
