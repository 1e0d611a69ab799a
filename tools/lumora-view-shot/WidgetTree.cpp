/*
 * Lists a widget tree as the user would read it. Walker goes through children in order, depth
 * first, and skips any widget that is not shown along with everything under it. Widgets it
 * recognises become TreeEntry records through add. Plain containers pass their children through at
 * the same depth, so layout boxes add no indentation. line formats each entry, findEntry looks an
 * entry up by kind and title, and namedWidget searches the raw tree by widget name.
 */
#include "tools/lumora-view-shot/WidgetTree.h"

#include "app/inspector/InspectorStyle.h"
#include "core/base/JSON.h"

#include <adwaita.h>

namespace lumora::viewshot {

namespace {

// JSON string encoding supplies the quotes and escapes quotes and newlines, so every entry stays
// on one line. Slashes are left unescaped.
std::string quoted(std::string_view text)
{
    return JSON(std::string(text)).encode({ .escapeSlashes = false });
}

std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

// A widget counts as shown only when it is both visible and child-visible, so widgets hidden by
// their parent are skipped too.
bool shown(GtkWidget* widget)
{
    return gtk_widget_get_visible(widget) && gtk_widget_get_child_visible(widget);
}

class Walker {
public:
    std::vector<TreeEntry> entries;

    // The order of the tests matters. AdwComboRow is an AdwActionRow and GtkToggleButton is a
    // GtkButton, so each subclass must be tested before its base class.
    void visit(GtkWidget* widget, int depth, const std::string& hiddenTitle)
    {
        if (!shown(widget))
            return;
        if (ADW_IS_PREFERENCES_GROUP(widget)) {
            std::string title = text(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(widget)));
            add(widget, depth, "group", title);
            // The group draws its title with a label of its own; it is the group's line.
            children(widget, depth + 1, title);
            return;
        }
        if (ADW_IS_COMBO_ROW(widget)) {
            // The combo row's subtree is not walked. Its value is set only for a GtkStringList
            // model with a selection.
            TreeEntry& entry = add(widget, depth, "combo", rowTitle(widget));
            auto* model = adw_combo_row_get_model(ADW_COMBO_ROW(widget));
            guint selected = adw_combo_row_get_selected(ADW_COMBO_ROW(widget));
            if (model && GTK_IS_STRING_LIST(model) && selected != GTK_INVALID_LIST_POSITION)
                entry.value = text(gtk_string_list_get_string(GTK_STRING_LIST(model), selected));
            return;
        }
        if (ADW_IS_ACTION_ROW(widget)) {
            GtkWidget* activatable = adw_action_row_get_activatable_widget(ADW_ACTION_ROW(widget));
            // A row whose activatable widget is a switch becomes one "switch" entry under the
            // row's title. It counts as sensitive only when both the row and the switch are.
            if (activatable && GTK_IS_SWITCH(activatable)) {
                TreeEntry& entry = add(widget, depth, "switch", rowTitle(widget));
                entry.value = gtk_switch_get_active(GTK_SWITCH(activatable)) ? "on" : "off";
                entry.sensitive = entry.sensitive && gtk_widget_is_sensitive(activatable);
                return;
            }
            // Any other action row lists its buttons and switches through controls, so its title
            // and subtitle labels are not repeated as separate lines.
            add(widget, depth, "row", rowTitle(widget));
            controls(widget, depth + 1);
            return;
        }
        if (GTK_IS_TOGGLE_BUTTON(widget)) {
            TreeEntry& entry = add(widget, depth, "toggle", buttonLabel(widget));
            entry.value = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? "active" : "inactive";
            return;
        }
        if (GTK_IS_BUTTON(widget)) {
            add(widget, depth, "button", buttonLabel(widget));
            // A labelled button is a single line. A button without a label, such as one with an
            // icon or a custom child, lists its children one level deeper.
            if (!gtk_button_get_label(GTK_BUTTON(widget)))
                children(widget, depth + 1, {});
            return;
        }
        if (GTK_IS_SWITCH(widget)) {
            TreeEntry& entry = add(widget, depth, "switch", "");
            entry.value = gtk_switch_get_active(GTK_SWITCH(widget)) ? "on" : "off";
            return;
        }
        if (GTK_IS_LABEL(widget)) {
            std::string label = text(gtk_label_get_text(GTK_LABEL(widget)));
            if (!hiddenTitle.empty() && label == hiddenTitle)
                return;
            add(widget, depth, "label", label);
            return;
        }
        // A container with an accessible label of its own becomes an "element" entry, with its
        // children indented under it. Any other container is passed through, its children staying
        // at the same depth.
        if (InspectorStyle::accessibleLabel(widget)) {
            add(widget, depth, "element", "");
            children(widget, depth + 1, hiddenTitle);
            return;
        }
        children(widget, depth, hiddenTitle);
    }

private:
    void children(GtkWidget* widget, int depth, const std::string& hiddenTitle)
    {
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            visit(child, depth, hiddenTitle);
    }

    // The toggle buttons of a row (its suffixes), without the row's own labels.
    void controls(GtkWidget* widget, int depth)
    {
        // Only buttons and switches are visited, however deeply they are nested. The containers
        // between them add no depth, and labels are left out.
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (!shown(child))
                continue;
            if (GTK_IS_BUTTON(child) || GTK_IS_SWITCH(child))
                visit(child, depth, {});
            else
                controls(child, depth);
        }
    }

    static std::string rowTitle(GtkWidget* row)
    {
        return text(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)));
    }

    static std::string buttonLabel(GtkWidget* button)
    {
        return text(gtk_button_get_label(GTK_BUTTON(button)));
    }

    // Returns a reference into entries, which the next push_back can invalidate. Callers therefore
    // set value and sensitive before any further visit.
    TreeEntry& add(GtkWidget* widget, int depth, std::string kind, std::string title)
    {
        TreeEntry entry;
        entry.depth = depth;
        entry.kind = std::move(kind);
        entry.title = std::move(title);
        // gtk_widget_is_sensitive also takes the ancestors into account, so a control inside an
        // insensitive group reads insensitive.
        entry.sensitive = gtk_widget_is_sensitive(widget);
        const char* name = gtk_widget_get_name(widget);
        // Without a name of its own a widget reports its type's name.
        if (name && std::string_view(name) != G_OBJECT_TYPE_NAME(widget))
            entry.name = name;
        if (const char* tooltip = gtk_widget_get_tooltip_text(widget))
            entry.tooltip = tooltip;
        entry.accessible = InspectorStyle::accessibleLabel(widget);
        // Only these two CSS classes are recorded, in this order.
        for (const char* style : { "error", "dim-label" }) {
            if (gtk_widget_has_css_class(widget, style))
                entry.classes.push_back(style);
        }
        entry.widget = widget;
        entries.push_back(std::move(entry));
        return entries.back();
    }
};

}

std::string TreeEntry::line() const
{
    // Indents two spaces for each level of depth.
    std::string out(static_cast<std::size_t>(depth) * 2, ' ');
    out += kind;
    // The title is always quoted, even when empty, except for element and switch entries without
    // one. A bare switch prints switch = "on", while an empty label prints label "".
    if (!title.empty() || (kind != "element" && kind != "switch"))
        out += " " + quoted(title);
    if (value)
        out += " = " + quoted(*value);
    if (!sensitive)
        out += " insensitive";
    if (!name.empty())
        out += " #" + name;
    for (const auto& style : classes)
        out += " ." + style;
    if (tooltip)
        out += " tooltip " + quoted(*tooltip);
    if (accessible)
        out += " accessible " + quoted(*accessible);
    return out;
}

std::vector<TreeEntry> widgetTree(GtkWidget* root)
{
    Walker walker;
    walker.visit(root, 0, {});
    return std::move(walker.entries);
}

// Returns the first entry whose kind and title match exactly. The pointer stays valid only while
// entries is unchanged.
const TreeEntry* findEntry(const std::vector<TreeEntry>& entries, std::string_view kind, std::string_view title)
{
    for (const auto& entry : entries) {
        if (entry.kind == kind && entry.title == title)
            return &entry;
    }
    return nullptr;
}

// Searches depth first with the root first. Unlike Walker, it does not skip hidden widgets.
GtkWidget* namedWidget(GtkWidget* root, std::string_view name)
{
    if (std::string_view(gtk_widget_get_name(root)) == name)
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = namedWidget(child, name))
            return found;
    }
    return nullptr;
}

}
