#pragma once

// RunQCPresenter: the application's answer to Lumora.runQC. It prepares Run QC for the session
// the notification carries (the toolbar posts its own window's, the menu the focused window's)
// and presents the Run QC sheet on that session's board window while the Sidecar asks for it
// (`presentRunQC`); the sheet closing ends the request, and a request ended elsewhere closes the
// sheet. One sheet at a time: asking again, from any window, closes the one shown first.
// The application makes one once the Sidecar exists. Main thread only.

#include <gtk/gtk.h>
#include <sigc++/sigc++.h>

#include <memory>

namespace lumora {

class BoardSession;
class LumoraApp;

class RunQCPresenter {
public:
    explicit RunQCPresenter(LumoraApp& app);
    ~RunQCPresenter();
    RunQCPresenter(const RunQCPresenter&) = delete;
    RunQCPresenter& operator=(const RunQCPresenter&) = delete;

    // The sheet shown now, if any.
    GtkWindow* sheet() const { return m_sheet; }

private:
    void prepare(const std::shared_ptr<BoardSession>& session);
    void present();
    void setWeak(GtkWindow*& slot, GtkWindow* window);

    LumoraApp& m_app;
    // The board window Run QC was last prepared for, and the sheet on it; both cleared by weak
    // pointers when their windows go.
    GtkWindow* m_owner = nullptr;
    GtkWindow* m_sheet = nullptr;
    std::vector<sigc::connection> m_connections;
};

}
