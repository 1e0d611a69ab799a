#pragma once

// Values that come back from a page: script results and script messages, as our JSON.

#include "core/base/JSON.h"

#include <jsc/jsc.h>

namespace lumora {

// The value's JSON form: null for no value, undefined, or a value JSON cannot hold (a
// function); a text the decoder refuses is kept as that text.
JSON jsonFromScriptValue(JSCValue* value);

}
