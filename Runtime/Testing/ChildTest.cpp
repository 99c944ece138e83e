#include "Runtime/Testing/ChildTest.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace KelvoTesting
{
ChildResult RunTestInChild(const std::string& testName, const std::vector<std::string>& extraArgs, const std::string& extraSanitizerOptions,
    const std::vector<std::string>& extraEnv)
{
    ChildResult result;
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + testName, "--gtest_also_run_disabled_tests"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The extra options go to whichever sanitizer the executable was built with.
    const char* const sanitizerVariables[] = {"ASAN_OPTIONS=", "TSAN_OPTIONS="};
    bool seen[2] = {false, false};
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        std::string value = *entry;
        // The child runs one named test: the parent's shard settings would filter it out.
        if (value.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 || value.rfind("GTEST_SHARD_INDEX=", 0) == 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            if (value.rfind(sanitizerVariables[i], 0) == 0)
            {
                seen[i] = true;
                if (!extraSanitizerOptions.empty())
                    value += ":" + extraSanitizerOptions;
            }
        }
        env.push_back(value);
    }
    for (int i = 0; i < 2; ++i)
        if (!seen[i] && !extraSanitizerOptions.empty())
            env.push_back(sanitizerVariables[i] + extraSanitizerOptions);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& value : env)
        envp.push_back(value.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
    {
        close(fds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
        result.output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
}
