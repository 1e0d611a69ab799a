#pragma once

// The resource files as they sit in the source tree, which is what ships.

#include "core/base/JSON.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lumora::test {

inline std::filesystem::path shippedResources() { return std::filesystem::path(LUMORA_SOURCE_DIR) / "resources"; }

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The decoded file; a test fails (and gets null) when it does not decode.
inline JSON shippedJSON(const std::filesystem::path& relative)
{
    auto decoded = JSON::decode(readText(shippedResources() / relative));
    EXPECT_TRUE(decoded.has_value()) << relative << ": " << (decoded ? "" : decoded.error().describe());
    return decoded ? *decoded : JSON();
}

inline JSON shippedCatalogue() { return shippedJSON("catalogue/lumora-catalogue.json"); }
inline JSON shippedDefaultBrowsers() { return shippedJSON("catalogue/default-browsers.json"); }
inline JSON shippedBlocklist() { return shippedJSON("catalogue/analytics-blocklist.json"); }

}
