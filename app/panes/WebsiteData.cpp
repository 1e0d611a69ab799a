/*
 * Chooses the identifier of a persistent website-data store from the process environment and
 * builds the folder paths for stores and content rules under the data folder.
 */
#include "app/panes/WebsiteData.h"

#include "core/base/DataFolder.h"

namespace lumora {

std::optional<UUID> WebsiteData::storeIdentifier(const ProcessEnvironment& environment)
{
    // The fixed-home check comes first, so it wins over the test-run identifier; an empty value
    // counts as unset.
    auto home = environment.find("CFFIXED_USER_HOME");
    if (home != environment.end() && !home->second.empty())
        return UUID::parse(fixedStoreIdentifier);
    if (isTestOrQARun(environment, processArguments()))
        return UUID::parse(testRunStoreIdentifier);
    return std::nullopt;
}

std::filesystem::path WebsiteData::dataFolder()
{
    return DataFolder::forProcess();
}

std::filesystem::path WebsiteData::storeFolder(const std::filesystem::path& dataFolder, const UUID& identifier)
{
    return dataFolder / "website-data" / identifier.string();
}

std::filesystem::path WebsiteData::contentRulesFolder(const std::filesystem::path& dataFolder)
{
    return dataFolder / "content-rules";
}

}
