/*
 * Builds the coverage page as a vertical box of three fixed labels over a scrolling list view. The
 * coverage's sections are flattened into m_entries, each section title followed by its rows. The
 * list model holds only those entries' indices as decimal strings. Setup makes one reusable widget
 * set per list item: a title, a three-line block and a divider, kept on the item's box. Binding
 * parses the index, shows either the title or the block, and records index plus one on the box,
 * which is what shownEntry reads back.
 */
#include "app/inspector/MeasuredCoverageView.h"

#include "app/inspector/InspectorStyle.h"

#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>

#include <charconv>

namespace lumora {

namespace {

constexpr int padding = 24;
constexpr int stackSpacing = 12;
constexpr int rowSpacing = 4;

// Labels are plain text, start-aligned and wrapping at words or characters, so long profile lines
// stay inside the fixed width.
Gtk::Label* plainLabel(std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_use_markup(false);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    for (const char* name : classes)
        label->add_css_class(name);
    return label;
}

// The widgets of one list item: a section title, or a row block and its divider. Kept on the
// item's box so that binding finds them again.
struct ItemWidgets {
    Gtk::Label* title = nullptr;
    Gtk::Box* block = nullptr;
    // The row's three text lines, top to bottom; binding fills them from the row's first, second
    // and third line.
    Gtk::Label* lines[3] = {};
    Gtk::Separator* divider = nullptr;
};

constexpr const char* widgetsKey = "lumora-coverage-item";
// Holds the bound entry's index plus one, so that zero, which is also what a widget without this
// data reads as, means nothing is bound yet.
constexpr const char* positionKey = "lumora-coverage-position";

}

std::optional<std::size_t> MeasuredCoverageView::shownEntry(GtkWidget* itemWidget)
{
    // Example: a widget bound to entry 0 holds 1 and gives 0; a widget never bound reads 0 and
    // gives nothing.
    gsize position = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(itemWidget), positionKey));
    if (position == 0)
        return std::nullopt;
    return position - 1;
}

MeasuredCoverageView::MeasuredCoverageView(const Catalogue& catalogue)
    : Gtk::Box(Gtk::Orientation::VERTICAL, stackSpacing)
    , m_coverage(catalogue)
{
    InspectorStyle::install();
    set_name("measured-coverage");
    set_margin(padding);
    // The page size less the margin on both sides, so box and margins together come to the page
    // size: 560 − 48 = 512 wide and 600 − 48 = 552 high.
    set_size_request(width - 2 * padding, height - 2 * padding);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    auto* title = plainLabel({ "title-2" });
    title->set_text(std::string(MeasuredCoverage::title));
    append(*title);
    auto* summary = plainLabel({ "dim-label" });
    summary->set_text(m_coverage.summaryLine());
    append(*summary);
    auto* explanation = plainLabel({});
    explanation->set_text(std::string(MeasuredCoverage::explanation));
    append(*explanation);

    // The entries point into m_coverage's sections, which the class never changes after this.
    // Example: a section with two rows gives three entries: its title with a null row, then the
    // two rows.
    for (const auto& section : m_coverage.sections()) {
        m_entries.push_back({ &section, nullptr });
        for (const auto& row : section.rows)
            m_entries.push_back({ &section, &row });
    }
    // The list model holds each entry's position; the entries themselves stay here.
    auto positions = Gtk::StringList::create({});
    // Positions become the strings "0", "1", "2", …; 24 characters are enough for any size_t
    // written in decimal.
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        char text[24];
        auto end = std::to_chars(text, text + sizeof text, index).ptr;
        positions->append(std::string(text, end));
    }

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup runs once per recycled item widget. It builds every widget either kind of entry needs,
    // so binding only changes texts and visibility.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        item->set_selectable(false);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, stackSpacing);
        box->set_margin_bottom(stackSpacing);
        auto widgets = std::make_unique<ItemWidgets>();
        widgets->title = plainLabel({ "title-3" });
        widgets->title->set_halign(Gtk::Align::FILL);
        box->append(*widgets->title);
        widgets->block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, rowSpacing);
        widgets->block->set_margin_top(rowSpacing);
        widgets->block->set_margin_bottom(rowSpacing);
        const char* lineClasses[3][2] = { { "heading", nullptr }, { "caption", "dim-label" }, { "caption", nullptr } };
        for (int line = 0; line < 3; ++line) {
            auto* label = plainLabel({});
            for (const char* name : lineClasses[line]) {
                if (name)
                    label->add_css_class(name);
            }
            // The block speaks as one element, by its summary.
            gtk_accessible_update_state(GTK_ACCESSIBLE(label->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
            widgets->lines[line] = label;
            widgets->block->append(*label);
        }
        box->append(*widgets->block);
        widgets->divider = Gtk::make_managed<Gtk::Separator>();
        box->append(*widgets->divider);
        // The box owns the ItemWidgets struct and deletes it when the box is finalized. The labels
        // and separator themselves belong to their containers.
        g_object_set_data_full(G_OBJECT(box->gobj()), widgetsKey, widgets.release(),
            [](gpointer data) { delete static_cast<ItemWidgets*>(data); });
        item->set_child(*box);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        auto* box = item->get_child();
        // Binding does nothing for an item without a string object or without the box from setup.
        if (!text || !box)
            return;
        auto* widgets = static_cast<ItemWidgets*>(g_object_get_data(G_OBJECT(box->gobj()), widgetsKey));
        std::size_t index = 0;
        std::string position = text->get_string();
        // If the parse fails, index stays 0 and the item shows the first entry.
        std::from_chars(position.data(), position.data() + position.size(), index);
        if (!widgets || index >= m_entries.size())
            return;
        const Entry& entry = m_entries[index];
        // Index plus one, per the positionKey rule; a recycled widget is overwritten on each bind.
        g_object_set_data(G_OBJECT(box->gobj()), positionKey, GSIZE_TO_POINTER(index + 1));
        bool isRow = entry.row != nullptr;
        widgets->title->set_visible(!isRow);
        widgets->block->set_visible(isRow);
        widgets->divider->set_visible(isRow);
        if (!isRow) {
            widgets->title->set_text(entry.section->title);
            return;
        }
        widgets->lines[0]->set_text(entry.row->firstLine);
        widgets->lines[1]->set_text(entry.row->secondLine);
        widgets->lines[2]->set_text(entry.row->thirdLine);
        // Only the block carries a label, the row's summary, since its three lines are hidden from
        // accessibility.
        InspectorStyle::setAccessibleLabel(GTK_WIDGET(widgets->block->gobj()), entry.row->summary);
    });

    // NoSelection, together with items that setup made neither selectable nor activatable, keeps
    // the list read-only.
    auto* list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(positions), factory);
    list->remove_css_class("view");
    list->set_name("measured-coverage-list");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // No horizontal scrolling, since the labels wrap to the width; the scroller takes the page
    // height the labels above leave.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_overlay_scrolling(false);
    scroller->set_vexpand(true);
    scroller->set_child(*list);
    append(*scroller);
}

}
