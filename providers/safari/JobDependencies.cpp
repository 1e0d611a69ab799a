#include "providers/safari/JobDependencies.h"

#include "providers/safari/ErrorPageReference.h"
#include "providers/safari/SafariPreparation.h"

namespace lumora::IOSSimulatorProvider {

JobDependencies defaultJobDependencies()
{
    JobDependencies dependencies;
    static_cast<Dependencies&>(dependencies) = defaultDependencies();
    dependencies.prepare = [](const std::string& udid, const std::filesystem::path& directory, const JobDependencies& job) {
        return prepareSafari(udid, std::nullopt, directory, job);
    };
    dependencies.orient = [](const std::string& udid, const std::string& orientation, const std::filesystem::path& directory,
                              const JobDependencies& job) { return prepareSafari(udid, orientation, directory, job); };
    dependencies.reference = [](const std::string& udid, const std::string& key, const std::filesystem::path& directory,
                                 const JobDependencies& job) { return errorPageReference(udid, key, directory, job); };
    return dependencies;
}

}
