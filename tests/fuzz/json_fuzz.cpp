// libFuzzer target for the JSON decoder: any input must decode or fail cleanly, and whatever
// decodes must encode to text that decodes back to an equal value.
#include "core/base/JSON.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = lumora::JSON::decode(text);
    if (!value)
        return 0;
    for (bool pretty : { false, true }) {
        std::string encoded = value->encode({ .pretty = pretty });
        auto back = lumora::JSON::decode(encoded);
        if (!back || !(*back == *value) || back->hashValue() != value->hashValue()) {
            // NaN cannot come out of the decoder, so equality must hold.
            std::abort();
        }
    }
    return 0;
}
