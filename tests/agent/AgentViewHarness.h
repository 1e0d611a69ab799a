#pragma once

// The agent and engine views in windows of this process, over a real Sidecar with the stand-in
// QC engine scripted by a scenario (its call log tells which commands ran) and the fake provider
// program: running the main loop, finding shown widgets by name and reading their texts.

#include "app/sidecar/Sidecar.h"
#include "tests/agent/CallLog.h"
#include "tests/core/CatalogueFixture.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace lumora::test {

inline void settle(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        g_usleep(2000);
    }
}

// Runs the main loop until `condition` holds, at most `seconds` (a loaded machine is slow).
inline bool waitFor(const std::function<bool()>& condition, double seconds = 60)
{
    const gint64 deadline = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
    while (!condition()) {
        if (g_get_monotonic_time() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

inline GtkWidget* find(GtkWidget* widget, std::string_view name)
{
    if (!widget || !gtk_widget_get_mapped(widget))
        return nullptr;
    if (name == gtk_widget_get_name(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = find(child, name))
            return found;
    }
    return nullptr;
}

inline std::string textOf(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
        return gtk_button_get_label(GTK_BUTTON(widget));
    return {};
}

// Every shown label's text, in order.
inline void shownTexts(GtkWidget* widget, std::vector<std::string>& texts)
{
    if (!gtk_widget_get_mapped(widget))
        return;
    if (GTK_IS_LABEL(widget))
        texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        shownTexts(child, texts);
}

class AgentViewsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { adw_init(); }

    void SetUp() override
    {
        m_scenario = temp.path() / "scenario.json";
        m_log = temp.path() / "calls.jsonl";
        ::setenv("LUMORA_QC_SCENARIO", m_scenario.c_str(), 1);
        ::setenv("LUMORA_QC_CALL_LOG", m_log.c_str(), 1);
    }
    void TearDown() override
    {
        for (GtkWindow* window : m_windows)
            gtk_window_destroy(window);
        m_windows.clear();
        settle();
        if (sidecar)
            sidecar->shutdown();
        ::unsetenv("LUMORA_QC_SCENARIO");
        ::unsetenv("LUMORA_QC_CALL_LOG");
    }

    void start(const std::string& rules)
    {
        temp.write("scenario.json", rules);
        Sidecar::Options options;
        options.folder = temp.path() / "data";
        options.runtimeRoot = std::filesystem::path(LUMORA_BIN_DIR) / ".." / "share" / "lumora" / "qc";
        options.providerProgram = std::filesystem::path(LUMORA_SOURCE_DIR) / "tests" / "fakes" / "fake-provider";
        sidecar = Sidecar::create(nullptr, options);
    }

    GtkWindow* window(GtkWidget* content)
    {
        GtkWindow* made = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(made, content);
        gtk_window_present(made);
        m_windows.push_back(made);
        return made;
    }

    // The engine commands that ended, in order, as their arguments joined by blanks.
    std::vector<std::string> calls() const { return loggedCalls(m_log); }
    std::size_t listings() const
    {
        auto all = calls();
        return std::count(all.begin(), all.end(), "engines list --json --refresh");
    }

    TemporaryFolder temp;
    std::shared_ptr<Sidecar> sidecar;
    std::filesystem::path m_scenario;
    std::filesystem::path m_log;
    std::vector<GtkWindow*> m_windows;
};

}
