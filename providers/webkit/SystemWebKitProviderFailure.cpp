/*
 * Turns whatever stopped a render into the failure record's message and code: a LoadError copied
 * from a GError keeps that error's message and is sorted by domain and code, with a certificate
 * report outranking everything else.
 */
#include "providers/webkit/SystemWebKitProviderFailure.h"

#include <gio/gio.h>

namespace lumora {

LoadError LoadError::from(const GError* error, bool tlsErrorsRaised)
{
    if (!error)
        return { 0, 0, "The page could not be loaded.", tlsErrorsRaised };
    return { error->domain, error->code, error->message ? error->message : "", tlsErrorsRaised };
}

namespace {

std::string_view loadErrorCode(const LoadError& error)
{
    // Checked first, so a load that also reported certificate problems is a TLS error even when
    // its GError is, say, G_IO_ERROR_TIMED_OUT.
    if (error.tlsErrorsRaised || error.domain == G_TLS_ERROR)
        return ProviderFailure::tlsError;
    if (error.domain == G_RESOLVER_ERROR)
        return ProviderFailure::dnsFailed;
    if (error.domain == G_IO_ERROR) {
        if (error.code == G_IO_ERROR_CONNECTION_REFUSED)
            return ProviderFailure::connectionRefused;
        if (error.code == G_IO_ERROR_TIMED_OUT)
            return ProviderFailure::navigationTimeout;
    }
    return ProviderFailure::providerFailed;
}

}

ProviderFailure providerFailure(const RenderError& error)
{
    struct Map {
        ProviderFailure operator()(const ProviderFailure& failure) const { return failure; }
        ProviderFailure operator()(const LoadError& load) const { return { load.message, std::string(loadErrorCode(load)) }; }
        ProviderFailure operator()(const JSONError& json) const { return { json.describe(), std::string(ProviderFailure::providerFailed) }; }
    };
    return std::visit(Map {}, error);
}

}
