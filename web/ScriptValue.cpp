/*
 * Serializes a JSC value to JSON text and decodes it, keeping text the decoder refuses as a
 * string.
 */
#include "web/ScriptValue.h"

#include <glib.h>

namespace lumora {

JSON jsonFromScriptValue(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value))
        return JSON();
    g_autofree char* text = jsc_value_to_json(value, 0);
    if (!text)
        return JSON();
    auto decoded = JSON::decode(text);
    return decoded ? *decoded : JSON(std::string(text));
}

}
