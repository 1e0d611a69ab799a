/*
 * Records failed assertions' messages and answers whether the test may continue.
 */
#include "providers/pelliq/TestRun.h"

namespace lumora::Pelliq {

bool TestRun::assertTrue(bool condition, std::string_view message)
{
    if (condition)
        return true;
    m_failures.emplace_back(message);
    return continueAfterFailure;
}

}
