#pragma once
// Starting and ending the programs a test drives.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvi::test {

// Starts `args` (searched on PATH) with this process's environment, where each "NAME=value" of
// `env` replaces any NAME already there. Standard output and error go to the end of `log`, or
// nowhere when it is empty. Returns the process id, or -1 when it could not start.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::filesystem::path& log);

// Runs `args` to its end; its exit status, or -1 when it did not start or exit normally.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// Asks the process to end, and kills it when it has not ended after a while.
void end_process(pid_t pid);

// The variables that give a started shell a home of its own under `home`: its data, settings
// and caches stay there, and its page's console comes out on its standard output.
std::vector<std::string> private_home_env(const std::filesystem::path& home);

}  // namespace korvi::test
