/*
 * Answers a ProviderError's description, code and time-out flag from whichever alternative it
 * holds, falling back to the platform error's sentence or the default code.
 */
#include "providers/simulator/SimulatorProviderError.h"

namespace lumora {

std::string ProviderError::describe() const
{
    if (auto* error = simulator())
        return error->message;
    return std::get<FileError>(m_value).describe();
}

std::string ProviderError::code() const
{
    if (auto* error = simulator())
        return error->code;
    return std::string(SimulatorProviderError::providerFailed);
}

bool ProviderError::isTimeout() const
{
    auto* error = simulator();
    return error && error->isTimeout;
}

}
