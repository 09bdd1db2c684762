/*
 * Starts the built program as a child process and prepares texts and SQL for the tests that
 * compare its output. A run passes through two temporary files, which are read into the result
 * after the child has ended and then deleted. The other two functions work on strings: one
 * replaces the changing date in an exported document, the other builds the SQL for a full node
 * tree. That SQL depends on the order of its statements and uses a temporary table, so it has to
 * run as a whole on one connection.
 */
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
    // The pointers refer to the strings in argv, so argv must not change from here until the
    // spawn. The null at the end marks the end of the list.
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions are carried out in the child in the order they are added. The output files are
    // opened before the change of directory, so a relative workingDirectory means the same place
    // here and when the files are read back below.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EmittraRun run;
    if (rc != 0) {
        // An exit status lies between 0 and 255, so -1000 cannot be mistaken for one. It stands
        // for a failed start here and for an end by a signal below.
        run.exitCode = -1000;
        return run;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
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
    // Compiled once and kept. It checks the shape of the date, digits and separators, not whether
    // such a day exists.
    static const std::regex dateLine(
        "<!-- generated on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} by Emittra, "
        "v1\\.02\\.00 -->");
    std::smatch m;
    if (!std::regex_search(xml, m, dateLine)) return "";
    // Replaces the first match only and leaves the line end after it alone, so callers can still
    // check for CR LF.
    return m.prefix().str() + "<!--DATE-->" + m.suffix().str();
}

std::string installedTreeSql(const std::vector<int>& devices) {
    // The defaults must be loaded first, since the rest copies from them. For a system node with
    // arraySize 2, entry 0 stays and entry 1 is added. The device defaults move to a temporary
    // table and are deleted from dataItems, so a device that is not in the list has no rows.
    std::string sql = readFile(DEFAULT_VALUES_SQL);
    // System nodes whose defaults are one entry get it in every entry, as a
    // fill of the system defaults does; the device nodes get one copy of
    // their stored defaults per device.
    sql += R"(
WITH RECURSIVE entry(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM entry WHERE i < 63)
INSERT INTO dataItems SELECT d.nodeId, e.i, d.key, d.value, d.type, 0
FROM dataItems d JOIN nodes n ON n.nodeId = d.nodeId JOIN entry e ON e.i < n.arraySize
WHERE n.systemParameters = 1 AND n.defaultsAllFromZero = 1 AND d.listIndex = 0;
CREATE TEMP TABLE deviceDefault AS
    SELECT d.nodeId, d.listIndex, d.key, d.value, d.type FROM dataItems d
    JOIN nodes n ON n.nodeId = d.nodeId WHERE n.systemParameters = 0 AND n.nodeType = 1;
DELETE FROM dataItems WHERE nodeId IN (SELECT nodeId FROM nodes WHERE systemParameters = 0 AND nodeType = 1);
)";
    // With 48 structs per device, device 1 fills the indexes 48 to 95; with 0 or 1 it gets the
    // single index 1. A node with defaultsAllFromZero copies default entry 0 into each of its
    // entries, others take the default of the same entry. The counter ends at 63, which limits a
    // device to 64 entries per node.
    for (const int device : devices) {
        sql += "WITH RECURSIVE entry(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM entry WHERE i < 63)\n"
               "INSERT INTO dataItems SELECT d.nodeId, " + std::to_string(device) +
               " * max(n.structsPerDevice, 1) + e.i, d.key, d.value, d.type, 0\n"
               "FROM deviceDefault d JOIN nodes n ON n.nodeId = d.nodeId\n"
               "JOIN entry e ON e.i < max(n.structsPerDevice, 1)\n"
               "WHERE d.listIndex = CASE WHEN n.defaultsAllFromZero = 1 THEN 0 ELSE e.i END\n"
               "ORDER BY d.nodeId, e.i;\n";
    }
    return sql;
}
