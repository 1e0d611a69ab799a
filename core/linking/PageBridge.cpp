/*
 * Implements PageBridge's static members. Some accessors return the page scripts. Some builders
 * fill a placeholder in a script or produce a short call expression. Two readers of viewport meta
 * content share the metaPieces tokenizer. Each value written into script text first passes through
 * scriptString, scriptNumber, schemeLiteral or std::to_string, so it lands as a literal.
 */
#include "core/linking/PageBridge.h"

#include "core/base/StringUtilities.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

extern const std::string_view lumora_script_page_bridge;
extern const std::string_view lumora_script_message_relay;
extern const std::string_view lumora_script_editable_focus;
extern const std::string_view lumora_script_viewport_meta;
extern const std::string_view lumora_script_mobile_scrollbar;
extern const std::string_view lumora_script_permission;
extern const std::string_view lumora_script_emulation;
extern const std::string_view lumora_script_orientation;
extern const std::string_view lumora_script_color_scheme;

namespace lumora {

namespace {

// Only the six ASCII white-space characters count, so non-ASCII spaces survive trimming.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The name=value pieces of a viewport meta content, read the way a mobile browser does: lower
// case, split at "," and ";", each piece split once at "=" with empty parts dropped (so a leading
// "=" is lost), both parts trimmed; a piece without exactly two non-empty parts is ignored.
std::vector<std::pair<std::string, std::string>> metaPieces(std::string_view content)
{
    std::string lower(content);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    std::vector<std::pair<std::string, std::string>> pieces;
    std::size_t start = 0;
    // Using <= lets a trailing separator produce one last empty piece, which is skipped. For
    // example, "width=device-width, initial-scale=1" yields ("width","device-width") and
    // ("initial-scale","1").
    while (start <= lower.size()) {
        std::size_t end = lower.find_first_of(",;", start);
        if (end == std::string::npos)
            end = lower.size();
        std::string_view piece(lower.data() + start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        std::size_t nameStart = piece.find_first_not_of('=');
        if (nameStart == std::string_view::npos)
            continue;
        std::string_view rest = piece.substr(nameStart);
        // The split happens only at the first "=", so "a==b" yields name "a" and value "=b".
        std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view name = trim(rest.substr(0, equals));
        std::string_view value = trim(rest.substr(equals + 1));
        if (name.empty() || value.empty())
            continue;
        pieces.emplace_back(std::string(name), std::string(value));
    }
    return pieces;
}

// A number written wholly as decimal or hexadecimal floating-point text with an optional sign.
std::optional<double> readNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a leading "-" but not a "+". The sign is stripped here, and a second sign
    // such as "--1" or "+-1" is rejected.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    double value = 0;
    std::from_chars_result result {};
    // Hex from_chars takes no "0x" prefix, so it is removed first: "0x1p3" gives 8. Plain "0x"
    // goes to the general branch, which stops at "x" and is rejected by the end-pointer check
    // below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::hex);
    } else {
        result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    }
    // Trailing text such as "980px" fails. The general format also accepts "inf" and "nan", which
    // callers must screen for.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

// Writes "key":number pairs in the given key order, with 0.0 for a missing key. For example,
// {top:20} gives "top":20.0,"right":0.0,"bottom":0.0,"left":0.0.
std::string members(const PageBridge::Values& values, std::initializer_list<std::string_view> keys)
{
    std::string text;
    for (auto key : keys) {
        if (!text.empty())
            text += ',';
        auto found = values.find(key);
        text += PageBridge::scriptString(key) + ':' + PageBridge::scriptNumber(found == values.end() ? 0.0 : found->second);
    }
    return text;
}

constexpr std::string_view emulationPlaceholder = "LUMORA_EMULATION_ARGUMENT";
constexpr std::string_view colorSchemePlaceholder = "LUMORA_COLOR_SCHEME";
// orientationScript keeps the script from this marker on and puts its own declarations of type and
// angle in front of it.
constexpr std::string_view orientationBody = ";const o=screen.orientation;";

}

std::string_view PageBridge::script() { return lumora_script_page_bridge; }
std::string_view PageBridge::relayScript() { return lumora_script_message_relay; }
std::string_view PageBridge::editableFocusScript() { return lumora_script_editable_focus; }
std::string_view PageBridge::viewportMetaScript() { return lumora_script_viewport_meta; }
std::string_view PageBridge::mobileScrollbarScript() { return lumora_script_mobile_scrollbar; }
std::string_view PageBridge::permissionScript() { return lumora_script_permission; }

// Returns the first interactive-widget piece with a recognised value. An unrecognised value is
// skipped and the search goes on. Values are already lower case, so "Resizes-Content" matches.
std::optional<std::string> PageBridge::interactiveWidget(std::optional<std::string_view> meta)
{
    if (!meta)
        return std::nullopt;
    for (auto& [name, value] : metaPieces(*meta)) {
        if (name == "interactive-widget" && (value == "resizes-visual" || value == "resizes-content" || value == "overlays-content"))
            return value;
    }
    return std::nullopt;
}

// to_chars gives the shortest round-trip text. 2 becomes "2", then "2.0"; 0.5 and "1e+21" already
// contain "." or "e" and stay as they are.
std::string PageBridge::scriptNumber(double value)
{
    if (!std::isfinite(value))
        return "0.0";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

std::string PageBridge::scriptString(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // Line and paragraph separators end a line in older script parsers.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string PageBridge::emulationArgument(const Values& insets, const Values& units)
{
    std::string unitMembers;
    // Units follow the map's sorted key order, so {vh:800, dvh:760} gives "dvh":760.0,"vh":800.0.
    // Insets always get all four keys in a fixed order.
    for (const auto& [key, value] : units) {
        if (!unitMembers.empty())
            unitMembers += ',';
        unitMembers += scriptString(key) + ':' + scriptNumber(value);
    }
    return "{\"insets\":{" + members(insets, { "top", "right", "bottom", "left" }) + "},\"units\":{" + unitMembers + "}}";
}

std::string PageBridge::emulationScript(const Values& insets, const Values& units)
{
    // replaceAll puts the argument object where the placeholder stands in the emulation script.
    return replaceAll(lumora_script_emulation, emulationPlaceholder, emulationArgument(insets, units));
}

std::string PageBridge::emulationCall(const Values& insets, const Values& units)
{
    // The && guard makes the expression do nothing in a page where the emulation script has not
    // installed the function.
    return "window.__lmApplyEmulation&&window.__lmApplyEmulation(" + emulationArgument(insets, units) + ")";
}

std::string PageBridge::orientationScript(std::string_view type, int angle)
{
    std::string_view source = lumora_script_orientation;
    std::size_t body = source.find(orientationBody);
    std::string text = "(()=>{let type=" + scriptString(type) + ",angle=" + std::to_string(angle);
    if (body != std::string_view::npos)
        text.append(source.substr(body));
    return text;
}

namespace {

// "system" becomes the script literal null, "dark" becomes "dark", and any other theme, including
// an empty one, becomes "light".
std::string_view schemeLiteral(std::string_view theme)
{
    if (theme == "system")
        return "null";
    return theme == "dark" ? "\"dark\"" : "\"light\"";
}

}

std::string PageBridge::colorSchemeScript(std::string_view theme)
{
    return replaceAll(lumora_script_color_scheme, colorSchemePlaceholder, schemeLiteral(theme));
}

std::string PageBridge::colorSchemeCall(std::string_view theme)
{
    return "window.__lmSetColorScheme&&window.__lmSetColorScheme(" + std::string(schemeLiteral(theme)) + ")";
}

// A width piece decides on its own. "device-width" gives deviceWidth, and a positive finite number
// gives that number. Anything else, such as "0" or "980px", gives fallback without looking at
// initial-scale. Without width, an initial-scale equal to 1.0 ("1", "1.00") gives deviceWidth.
double PageBridge::mobileLayoutWidth(std::optional<std::string_view> meta, double deviceWidth, double fallback)
{
    if (!meta)
        return fallback;
    std::map<std::string, std::string, std::less<>> table;
    for (auto& [name, value] : metaPieces(*meta))
        table[name] = value; // the last of a repeated name counts
    if (auto width = table.find("width"); width != table.end()) {
        if (width->second == "device-width")
            return deviceWidth;
        auto number = readNumber(width->second);
        if (number && std::isfinite(*number) && *number > 0)
            return *number;
        return fallback;
    }
    if (auto scale = table.find("initial-scale"); scale != table.end()) {
        auto number = readNumber(scale->second);
        if (number && *number == 1.0)
            return deviceWidth;
    }
    return fallback;
}

}
