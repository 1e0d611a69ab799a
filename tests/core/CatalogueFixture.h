#pragma once

// Test helpers for everything that reads a catalogue: the hand-written fixture catalogue under
// tests/fixtures/resources, and scoped redirection of both resource bundles so that no test
// depends on what is installed in build/share/lumora.

#include "core/base/JSON.h"
#include "core/base/ResourceBundle.h"
#include "core/catalogue/Catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace lumora::test {

inline std::filesystem::path fixtureResources()
{
    return std::filesystem::path(LUMORA_FIXTURES_DIR) / "resources";
}

// Points the application and library bundles at the given folders for the life of the value.
class ScopedResources {
public:
    explicit ScopedResources(std::filesystem::path application, std::optional<std::filesystem::path> library = std::nullopt)
    {
        ResourceBundle::overrideApplicationRoot(application);
        ResourceBundle::overrideLibraryRoot(library ? *library : application);
    }
    ~ScopedResources()
    {
        ResourceBundle::overrideApplicationRoot(std::nullopt);
        ResourceBundle::overrideLibraryRoot(std::nullopt);
    }
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;
};

// A fresh folder under the temporary directory, removed with the value.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Writes `text` to `relative`, creating folders on the way.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& text) const
    {
        auto file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::filesystem::path m_path;
};

inline JSON parseJSON(std::string_view text)
{
    auto value = JSON::decode(text);
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().describe());
    return value ? *value : JSON();
}

// A JSON file under tests/fixtures.
inline JSON fixtureJSON(const std::filesystem::path& relative)
{
    std::ifstream file(std::filesystem::path(LUMORA_FIXTURES_DIR) / relative, std::ios::binary);
    EXPECT_TRUE(file.good()) << relative;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parseJSON(text);
}

inline JSON fixtureDocument()
{
    return fixtureJSON("resources/catalogue/lumora-catalogue.json");
}

// A catalogue from a document, with the fixture's default browsers.
inline Catalogue catalogueFrom(const JSON& document)
{
    ScopedResources resources(fixtureResources());
    auto catalogue = Catalogue::fromDocument(document);
    EXPECT_TRUE(catalogue.has_value()) << (catalogue ? "" : catalogue.error().describe());
    if (!catalogue)
        std::abort();
    return *catalogue;
}

inline const Catalogue& fixtureCatalogue()
{
    static const Catalogue catalogue = catalogueFrom(fixtureDocument());
    return catalogue;
}

}
