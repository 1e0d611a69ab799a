// The device body, screen cutout and fold; catalogued in portrait, turned for landscape.
#include "core/resolver/Resolution.h"

namespace lumora {

namespace {

JSON objectOrEmpty(const JSON& value)
{
    return value.isObject() ? value : JSON::emptyObject();
}

// A quarter turn: the portrait top edge becomes the landscape left edge.
std::string rotatedEdge(const std::string& edge)
{
    if (edge == "right")
        return "top";
    if (edge == "top")
        return "left";
    if (edge == "left")
        return "bottom";
    if (edge == "bottom")
        return "right";
    return edge;
}

// [x, y, w, h] → [y, W − x − w, h, w]
JSON rotatedRect(const JSON& rect, double width)
{
    return JSON::array({ rect[1], width - rect[0].number() - rect[2].number(), rect[3], rect[2] });
}

// (cx, cy) → (cy, W − cx); other members stay.
JSON rotatedPoint(const JSON& point, double width)
{
    // With W 390, (cx 195, cy 20) becomes (cx 20, cy 195).
    JSON object = objectOrEmpty(point);
    return object.with("cx", object["cy"]).with("cy", width - object["cx"].number());
}

bool isRect(const JSON& value)
{
    return value.isArray() && value.array().size() == 4;
}

}

// The posture's body wins over the device's. A body that is still empty falls back to a modern one
// with 10-point bezels, whose hinge edge is "left" only when the screen's corner radii name a
// hinge and is null otherwise.
void Resolution::computeBody()
{
    const JSON& postureScreen = m_posture["screen"];
    m_cutout = m_posture["cutout"].exists() ? objectOrEmpty(m_posture["cutout"]) : JSON { { "type", "none" } };

    m_body = objectOrEmpty(m_posture["body"].exists() ? m_posture["body"] : m_device["body"]);
    if (m_body["style"].string() == "window" && m_profile["windowControls"].exists())
        m_body = m_body.with("windowControls", m_profile["windowControls"]);
    if (m_body.object().empty()) {
        m_body = JSON { { "style", "modern" },
            { "bezel", JSON { { "top", 10 }, { "right", 10 }, { "bottom", 10 }, { "left", 10 } } },
            { "hingeEdge", postureScreen["cornerRadii"]["hinge"].exists() ? JSON("left") : JSON() } };
    }

    m_fold = objectOrEmpty(m_posture["fold"]);

    // Cutout, body and fold are already set, so portrait and desktop-class panes keep them exactly
    // as catalogued.
    if (m_pane.orientation != "landscape" || m_desktopClass)
        return;
    // W: the width of the posture's own (portrait) screen.
    double width = postureScreen["w"].number();

    if (isRect(m_cutout["rect"]))
        m_cutout = m_cutout.with("rect", rotatedRect(m_cutout["rect"], width));
    if (m_cutout["column"].exists()) {
        JSON column = objectOrEmpty(m_cutout["column"]);
        if (column["edge"].exists())
            column = column.with("edge", rotatedEdge(column["edge"].string()));
        m_cutout = m_cutout.with("column", column);
    }
    if (m_cutout["circles"].exists()) {
        JSON::Array circles;
        for (auto& circle : m_cutout["circles"].array())
            circles.push_back(rotatedPoint(circle, width));
        m_cutout = m_cutout.with("circles", JSON(std::move(circles)));
    }

    // Each landscape side takes the portrait side that turns onto it: the new top is the old
    // right, matching rotatedEdge.
    const JSON& bezel = m_body["bezel"];
    m_body = m_body.with("bezel",
        JSON { { "top", bezel["right"] }, { "right", bezel["bottom"] }, { "bottom", bezel["left"] }, { "left", bezel["top"] } });
    if (!m_body["hingeEdge"].string().empty())
        m_body = m_body.with("hingeEdge", rotatedEdge(m_body["hingeEdge"].string()));
    const JSON& radii = m_body["cornerRadii"];
    if (radii.exists())
        m_body = m_body.with("cornerRadii",
            JSON { { "topLeft", radii["topRight"] }, { "topRight", radii["bottomRight"] },
                { "bottomRight", radii["bottomLeft"] }, { "bottomLeft", radii["topLeft"] } });
    for (const char* key : { "homeButton", "camera" }) {
        if (m_body[key].exists())
            m_body = m_body.with(key, rotatedPoint(m_body[key], width));
    }
    const JSON& earpiece = m_body["earpiece"];
    if (earpiece.exists() && isRect(earpiece["rect"]))
        m_body = m_body.with("earpiece", earpiece.merged(JSON { { "rect", rotatedRect(earpiece["rect"], width) } }));

    // A vertical fold's band across the width is mirrored: with W 700, [300, 320] becomes [380,
    // 400]. The axis then swaps either way, and a horizontal fold keeps its band.
    if (!m_fold.object().empty()) {
        const JSON& band = m_fold["band"];
        bool vertical = m_fold["axis"].string() == "vertical";
        if (vertical && band.exists())
            m_fold = m_fold.with("band", JSON::array({ width - band[1].number(), width - band[0].number() }));
        m_fold = m_fold.with("axis", vertical ? "horizontal" : "vertical");
    }
}

}
