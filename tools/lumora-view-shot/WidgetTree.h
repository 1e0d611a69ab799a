#pragma once

// The visible labels and controls of a widget tree, in the order they are laid out, as one line
// each: what kind of thing it is, its title, its value, whether it is insensitive, its widget
// name, its tooltip and its accessible label. Rows of the preference groups are read as the
// user sees them (a picker's title and choice, a switch's title and state) rather than as the
// toolkit's inner widgets. For lumora-view-shot's --tree and for the inspector tests, which
// find controls through the entries.
//
//   kinds: group, combo, row, switch, toggle, button, label, element (a container with an
//   accessible label of its own)

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora::viewshot {

struct TreeEntry {
    int depth = 0;
    std::string kind;
    std::string title;
    std::optional<std::string> value;
    bool sensitive = true;
    // The widget name, when one was given.
    std::string name;
    std::optional<std::string> tooltip;
    std::optional<std::string> accessible;
    // "error" (the red "differs"), "dim-label"
    std::vector<std::string> classes;
    GtkWidget* widget = nullptr;

    // kind "title" [= value] [insensitive] [#name] [.class] [tooltip "…"] [accessible "…"],
    // indented two spaces a level.
    std::string line() const;
};

std::vector<TreeEntry> widgetTree(GtkWidget* root);

// The first widget of `root`'s tree (itself included) with that widget name; nullptr when none.
GtkWidget* namedWidget(GtkWidget* root, std::string_view name);

// The entries of one kind and title (first match), for tests.
const TreeEntry* findEntry(const std::vector<TreeEntry>& entries, std::string_view kind, std::string_view title);

}
