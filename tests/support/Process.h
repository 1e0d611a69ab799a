#pragma once

// Runs a program with arguments (no shell), feeds it standard input and collects its output.

#include <string>
#include <vector>

namespace lumora::test {

struct ProcessResult {
    int exitCode = -1; // the exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// `extraEnvironment` ("NAME=value") entries replace the process's own entries of those names.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
    const std::string& input = {}, const std::vector<std::string>& extraEnvironment = {});

// The first executable `program` in a folder of PATH, or empty text.
std::string findOnPath(const std::string& program);

// build/bin/lumora-core with `args`, fed `input`.
ProcessResult runLumoraCore(const std::vector<std::string>& args, const std::string& input = {});

// build/bin/<name>
std::string binaryPath(const std::string& name);

}
