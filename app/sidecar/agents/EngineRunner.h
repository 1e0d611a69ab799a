#pragma once

// How the agent models run a command of the QC engine: the Sidecar's runner, lent to them. The
// arguments follow the launcher lumora-qc; the environment holds only the caller's extra
// variables (the runner lays them over the engine's usual child environment). The completion runs
// once, on the main thread, after the command ended: every byte of standard output, standard
// error as text, and the exit status (-1: the command did not start, standard error then says
// why). A runner whose Sidecar is gone does nothing and never completes.

#include "core/base/TestOrQARun.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora {

using EngineCompletion = std::function<void(const std::string& output, const std::string& errorText, int status)>;
using EngineRunner = std::function<void(std::vector<std::string> arguments, ProcessEnvironment environment, EngineCompletion completion)>;

}
