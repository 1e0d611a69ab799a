/*
 * Builds the starter boards from a catalogue and converts boards to and from JSON. starters() asks
 * the catalogue for default or measured panes by device and browser. encode() and decode() hand
 * each pane to Pane and wrap a pane's error with its index. decode() checks the members in a fixed
 * order (id, name, panes, linking, url) and stops at the first problem.
 */
#include "core/boards/Board.h"

#include <string_view>

namespace lumora {

std::vector<Board> Board::starters(const Catalogue& catalogue)
{
    std::vector<Board> boards;

    std::vector<Pane> iPhones;
    // These three devices are requested without first checking that the catalogue has them.
    for (std::string_view device : { "iphone-17", "iphone-se-3", "iphone-duo" })
        iPhones.push_back(catalogue.defaultPane(device));
    boards.emplace_back("iPhones", std::move(iPhones));

    std::vector<Pane> browsers;
    for (std::string_view browser : { "safari-ios", "chrome-android", "firefox-android" }) {
        // A browser the catalogue lacks is skipped, so this board can hold fewer than three panes,
        // or none at all.
        if (!catalogue.browser(browser).exists())
            continue;
        // Safari is paired with "iphone-17" and the other two browsers with "pixel-9".
        browsers.push_back(catalogue.defaultPane(browser == "safari-ios" ? "iphone-17" : "pixel-9", browser));
    }
    boards.emplace_back("Safari vs Chrome vs Firefox", std::move(browsers));

    Pane light = catalogue.defaultPane();
    light.theme = "light";
    // A plain copy would share the light pane's id, so a fresh one is drawn; the two panes differ
    // only in id and theme.
    Pane dark = light;
    dark.id = UUID::random();
    dark.theme = "dark";
    boards.emplace_back("Light + Dark", std::vector<Pane> { light, dark });

    std::vector<Pane> layouts;
    for (std::string_view layout : { "compact", "bottom", "top" }) {
        // A layout for which measuredPane returns nothing is left out of the board.
        if (auto pane = catalogue.measuredPane("iphone-17", "safari-ios", "27", layout))
            layouts.push_back(*pane);
    }
    boards.emplace_back("Safari layouts", std::move(layouts));
    return boards;
}

Expected<JSON, CodingError> Board::encode() const
{
    JSON::Array encodedPanes;
    encodedPanes.reserve(panes.size());
    for (std::size_t i = 0; i < panes.size(); ++i) {
        auto pane = panes[i].encode();
        if (!pane)
            return Unexpected(pane.error().inside("panes[" + std::to_string(i) + "]"));
        encodedPanes.push_back(std::move(*pane));
    }
    // The id is written through UUID::string in upper case; decode reads it in either case.
    return JSON { { "id", id.string() }, { "name", name }, { "panes", JSON(std::move(encodedPanes)) },
        { "linking", linking }, { "url", url } };
}

Expected<Board, CodingError> Board::decode(const JSON& value)
{
    if (!value.isObject())
        return Unexpected(CodingError { "", "expected a board object" });
    const JSON& id = value["id"];
    if (!id.exists())
        return Unexpected(CodingError { "id", "missing required member" });
    auto uuid = UUID::parse(id.string());
    // A non-string id and a string that is not the hyphenated form both fail with the same
    // message.
    if (!id.isString() || !uuid)
        return Unexpected(CodingError { "id", "not a valid UUID" });
    const JSON& name = value["name"];
    if (!name.exists())
        return Unexpected(CodingError { "name", "missing required member" });
    if (!name.isString())
        return Unexpected(CodingError { "name", "expected a string" });
    const JSON& panes = value["panes"];
    if (!panes.exists())
        return Unexpected(CodingError { "panes", "missing required member" });
    if (!panes.isArray())
        return Unexpected(CodingError { "panes", "expected an array" });
    std::vector<Pane> decoded;
    decoded.reserve(panes.array().size());
    // Panes are decoded in order, and the first failure stops the loop and reports that pane's
    // index.
    for (std::size_t i = 0; i < panes.array().size(); ++i) {
        auto pane = Pane::decode(panes.array()[i]);
        if (!pane)
            return Unexpected(pane.error().inside("panes[" + std::to_string(i) + "]"));
        decoded.push_back(std::move(*pane));
    }
    const JSON& linking = value["linking"];
    if (!linking.exists())
        return Unexpected(CodingError { "linking", "missing required member" });
    if (!linking.isBool())
        return Unexpected(CodingError { "linking", "expected true or false" });
    const JSON& url = value["url"];
    if (!url.exists())
        return Unexpected(CodingError { "url", "missing required member" });
    if (!url.isString())
        return Unexpected(CodingError { "url", "expected a string" });

    // The constructor draws a random id and sets the default linking and url; each of these is
    // then replaced by the decoded value.
    Board board(name.string(), std::move(decoded));
    board.id = *uuid;
    board.linking = linking.boolean();
    board.url = url.string();
    return board;
}

}
