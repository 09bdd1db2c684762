#include "export/tests/export_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

extern char** environ;

EmittraRun runEmittraProgram(const std::vector<std::string>& args,
                             const std::string& workingDirectory) {
    // Both output streams into files, so that each can be checked on its own
    // (the project's runner captures standard output only).
    const std::string outFile = workingDirectory + "/emittra.out";
    const std::string errFile = workingDirectory + "/emittra.err";
    std::vector<std::string> argv = {EMITTRA_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EmittraRun run;
    if (rc != 0) {
        run.exitCode = -1000;
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    unlink(outFile.c_str());
    unlink(errFile.c_str());
    return run;
}

std::string withoutDate(const std::string& xml) {
    static const std::regex dateLine(
        "<!-- generated on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} by Emittra, "
        "v1\\.02\\.00 -->");
    std::smatch m;
    if (!std::regex_search(xml, m, dateLine)) return "";
    return m.prefix().str() + "<!--DATE-->" + m.suffix().str();
}
