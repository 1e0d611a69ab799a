#pragma once

// Switches for the web engine's optional features, by their stable identifiers.

#include <webkit/webkit.h>

#include <string_view>

namespace lumora {

// Turns the feature on in `settings`; false when the engine knows no feature of that name.
bool enableFeature(WebKitSettings* settings, std::string_view identifier);

}
