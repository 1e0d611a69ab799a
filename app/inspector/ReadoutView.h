#pragma once

// ReadoutView: the inspector's readout section. It lays out the readout items of the selected
// pane (what the live page measures beside what the resolved geometry predicts, with "differs"
// in red and the notes that explain a mismatch) as labels: one block per item, in the items'
// order. The items come from the core's Readouts; the view only draws them and keeps nothing
// else. Giving it items of the same shape again only changes the label texts, so a probe does
// not rebuild the section.

#include "core/readouts/Readouts.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <vector>

namespace lumora {

class ReadoutView final : public Gtk::Box {
public:
    ReadoutView();

    void setItems(const std::vector<ReadoutItem>& items);
    const std::vector<ReadoutItem>& items() const { return m_items; }

private:
    // The labels of one item; those an item does not use stay hidden.
    struct Block {
        Gtk::Widget* root = nullptr;
        Gtk::Label* label = nullptr;
        Gtk::Label* measured = nullptr;
        Gtk::Label* expected = nullptr;
        Gtk::Label* differs = nullptr;
        Gtk::Label* note = nullptr;
        Gtk::Label* text = nullptr;
    };

    Block makeBlock(const ReadoutItem& item);
    void fill(Block& block, const ReadoutItem& item);

    std::vector<ReadoutItem> m_items;
    std::vector<Block> m_blocks;
};

}
