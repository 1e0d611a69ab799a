#pragma once

// The device area of a pane card: the pane's device drawn at the card's device scale, centred
// across the card, with the screen's content (the live device host, or the picture of a saved
// screenshot) placed in the screen of the drawn body. Back to front: a soft shadow, the backing
// (black for a dark pane, white otherwise) in the device's outline, the bezel and body, the
// content clipped to the screen's corners, and the selection outline. Everything is clipped to
// the area's own rectangle, so a device wider than the card never spills over its neighbours.
//
// Without a usable scale (a zero or non-finite device frame) the area draws nothing and takes no
// room. Main thread only.

#include "chrome/mobile/Bezel.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <gtkmm/widget.h>

#include <optional>

namespace lumora {

class PaneDeviceView final : public Gtk::Widget {
public:
    PaneDeviceView();
    ~PaneDeviceView() override;
    PaneDeviceView(const PaneDeviceView&) = delete;
    PaneDeviceView& operator=(const PaneDeviceView&) = delete;

    void setDevice(const Pane& pane, const ResolvedPane& resolved, std::optional<double> scale, bool selected);
    // The widget shown in the screen; the area holds it as its child (nothing: no content).
    void setContent(Gtk::Widget* content);
    Gtk::Widget* content() const { return m_content; }

    std::optional<double> scale() const { return m_scale; }
    // The device's size in pixels (0 × 0 without a scale).
    Size deviceSize() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::optional<Bezel> bezel() const;
    double deviceX() const;

    std::optional<Pane> m_pane;
    std::optional<ResolvedPane> m_resolved;
    std::optional<double> m_scale;
    bool m_selected = false;
    Gtk::Widget* m_content = nullptr;
};

}
