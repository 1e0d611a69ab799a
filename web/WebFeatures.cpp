/*
 * Scans the engine's full feature list for the identifier and enables each match in `settings`,
 * then releases the list.
 */
#include "web/WebFeatures.h"

namespace lumora {

bool enableFeature(WebKitSettings* settings, std::string_view identifier)
{
    bool found = false;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (identifier == webkit_feature_get_identifier(feature)) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
            found = true;
        }
    }
    webkit_feature_list_unref(features);
    return found;
}

}
