#pragma once
// Runs one test of the calling test executable in a fresh process: for what a process can do
// only once (the engine's start-up and shutdown) or needs a state that was never installed.

#include <string>
#include <vector>

namespace KelvoTesting
{
struct ChildResult
{
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs this executable with only `testName` (a DISABLED_ test) and the extra arguments;
// `extraSanitizerOptions` is appended to ASAN_OPTIONS and TSAN_OPTIONS, `extraEnv`
// ("NAME=value") is added to the child's environment. The parent's shard settings are not
// handed on.
ChildResult RunTestInChild(const std::string& testName, const std::vector<std::string>& extraArgs, const std::string& extraSanitizerOptions = "",
    const std::vector<std::string>& extraEnv = {});
}
