#pragma once

// What XCTest keeps of one test method's run: its assertions' failures. With
// `continueAfterFailure` false (as Pelliq sets it) the first failure ends the test: `assertTrue`
// answers false, and the test returns at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::Pelliq {

class TestRun {
public:
    bool continueAfterFailure = true;

    // Records a failure with `message` (which may be empty) when `condition` is false. False
    // when the test must stop now.
    bool assertTrue(bool condition, std::string_view message = {});

    bool passed() const { return m_failures.empty(); }
    // The messages of the failures, in order.
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    std::vector<std::string> m_failures;
};

}
