/*
 * Builds and refreshes the readout column as a vertical box of widget blocks, one per item.
 * setItems compares the new item list with the shown one by item kind alone. When the kinds match
 * in count and order, the existing blocks are kept and only their texts are reset; otherwise every
 * block is removed and rebuilt. makeBlock picks the widget tree from the item number, and fill
 * writes an item's optional fields into whichever labels that block has.
 */
#include "app/inspector/ReadoutView.h"

#include "app/inspector/InspectorStyle.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr int itemSpacing = 10;
constexpr int lineSpacing = 3;
constexpr int blockSpacing = 2;
// Stripped from the user-agent text only for its accessible label; the visible text keeps it.
constexpr std::string_view userAgentPrefix = "UA: ";

// Every label is left-aligned and shows its text literally, with markup off, so page and catalogue
// strings are never parsed as Pango markup.
Gtk::Label* label(std::initializer_list<const char*> classes)
{
    auto* made = Gtk::make_managed<Gtk::Label>();
    made->set_xalign(0);
    made->set_halign(Gtk::Align::START);
    made->set_use_markup(false);
    for (const char* name : classes)
        made->add_css_class(name);
    return made;
}

Gtk::Label* wrapping(Gtk::Label* made)
{
    made->set_wrap(true);
    made->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    made->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    return made;
}

// Items 2 through 10 inclusive get the labelled measured-versus-expected layout; the others get a
// single row or label.
bool isLine(int item)
{
    return (item >= 2 && item <= 10);
}

// Items that take the same widgets: a new item list of the same shape only changes texts.
bool sameShape(const std::vector<ReadoutItem>& a, const std::vector<ReadoutItem>& b)
{
    // The four-iterator equal also requires equal lengths, so a list that gains or loses an item
    // counts as a new shape even when its leading kinds match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const ReadoutItem& x, const ReadoutItem& y) { return x.item == y.item; });
}

}

ReadoutView::ReadoutView()
    : Gtk::Box(Gtk::Orientation::VERTICAL, itemSpacing)
{
    InspectorStyle::install();
    set_halign(Gtk::Align::FILL);
    set_hexpand(true);
}

void ReadoutView::setItems(const std::vector<ReadoutItem>& items)
{
    // On a new shape, every old block root is removed before the new ones are appended, which
    // keeps block order equal to item order so fill can index both by i.
    if (!sameShape(items, m_items)) {
        for (auto& block : m_blocks)
            remove(*block.root);
        m_blocks.clear();
        for (const auto& item : items) {
            m_blocks.push_back(makeBlock(item));
            append(*m_blocks.back().root);
        }
    }
    m_items = items;
    for (std::size_t i = 0; i < items.size(); ++i)
        fill(m_blocks[i], items[i]);
}

ReadoutView::Block ReadoutView::makeBlock(const ReadoutItem& item)
{
    Block block;
    if (isLine(item.item)) {
        // Label, then the measured text over its expectation, then the note.
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, lineSpacing);
        line->add_css_class(InspectorStyle::size10);
        // The safe-area block keeps its natural width; the other lines take the column's.
        line->set_hexpand(item.item != 9);
        line->set_halign(item.item == 9 ? Gtk::Align::START : Gtk::Align::FILL);
        block.label = wrapping(label({ InspectorStyle::medium }));
        line->append(*block.label);
        auto* measuredBlock = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, blockSpacing);
        block.measured = wrapping(label({ "numeric" }));
        measuredBlock->append(*block.measured);
        auto* expectation = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        expectation->set_valign(Gtk::Align::CENTER);
        block.expected = wrapping(label({ InspectorStyle::size9, "dim-label" }));
        // The differs label is always created with its fixed text; fill only toggles its
        // visibility from item.differs.
        block.differs = label({ InspectorStyle::size9, "error" });
        block.differs->set_text("differs");
        expectation->append(*block.expected);
        expectation->append(*block.differs);
        measuredBlock->append(*expectation);
        line->append(*measuredBlock);
        block.note = wrapping(label({ InspectorStyle::size9, "dim-label" }));
        line->append(*block.note);
        block.root = line;
    } else if (item.item == 12) {
        // prefers-color-scheme, a flexible space, the page's scheme and "differs".
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        row->add_css_class(InspectorStyle::size10);
        row->set_valign(Gtk::Align::CENTER);
        block.label = wrapping(label({}));
        // The label expands, which pushes the scheme text and the differs marker to the row's end.
        block.label->set_hexpand(true);
        block.text = label({});
        block.differs = label({ "error" });
        block.differs->set_text("differs");
        row->append(*block.label);
        row->append(*block.text);
        row->append(*block.differs);
        block.root = row;
    } else {
        switch (item.item) {
        case 1:
            block.text = wrapping(label({ "caption", "dim-label" }));
            break;
        case 11:
            block.text = wrapping(label({ InspectorStyle::size10 }));
            block.text->set_name("readout-orientation");
            break;
        case 13:
            block.text = wrapping(label({ InspectorStyle::size9, "dim-label" }));
            break;
        case 14:
            block.text = wrapping(label({ InspectorStyle::size9 }));
            block.text->set_name("readout-user-agent");
            // A user agent has long stretches without a space; it breaks anywhere, and no hyphen
            // is added to what the page reported.
            block.text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            {
                PangoAttrList* attributes = pango_attr_list_new();
                pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
                gtk_label_set_attributes(block.text->gobj(), attributes);
                pango_attr_list_unref(attributes);
            }
            break;
        default:
            block.text = wrapping(label({ InspectorStyle::size10 }));
            break;
        }
        // For single-label items the label itself is the block root, so setItems appends it
        // directly.
        block.root = block.text;
    }
    return block;
}

void ReadoutView::fill(Block& block, const ReadoutItem& item)
{
    // Each absent optional field becomes the empty string, so a reused block never keeps text from
    // the previous item.
    if (block.label)
        block.label->set_text(item.label.value_or(""));
    if (block.measured)
        block.measured->set_text(item.measured.value_or(""));
    if (block.expected)
        block.expected->set_text(item.expected.value_or(""));
    if (block.differs)
        block.differs->set_visible(item.differs);
    if (block.note) {
        block.note->set_text(item.note.value_or(""));
        // An absent note is hidden rather than left as an empty label that would still take
        // spacing in the box.
        block.note->set_visible(item.note.has_value());
    }
    if (block.text) {
        block.text->set_text(item.text.value_or(""));
        if (item.item == 14) {
            // The label names the line; the value follows it without the line's own "UA: ".
            std::string text = item.text.value_or("");
            // Example: a text of "UA: abc" gives the accessible label "Current user agent: abc"; a
            // text without the prefix is used whole.
            std::string_view value = std::string_view(text).starts_with(userAgentPrefix)
                ? std::string_view(text).substr(userAgentPrefix.size())
                : std::string_view(text);
            InspectorStyle::setAccessibleLabel(GTK_WIDGET(block.text->gobj()), "Current user agent: " + std::string(value));
        }
    }
}

}
