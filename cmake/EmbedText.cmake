# Writes OUTPUT: a C++ file defining `extern const std::string_view SYMBOL` with the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}; do not edit.
#include <string_view>
namespace {
const char data[] = {
    ${bytes} '\\0'
};
}
extern const std::string_view ${SYMBOL};
const std::string_view ${SYMBOL}(data, ${size});
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
