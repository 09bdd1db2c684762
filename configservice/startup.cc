#include "configservice/startup.h"

#include <sqlite3.h>

#include <cstdio>

bool parseServiceArguments(const std::vector<std::string>& arguments, ServiceOptions& options) {
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size()) return false;
        if (arguments[i] == "-c") options.configDbPath = arguments[i + 1];
        else if (arguments[i] == "-d") options.defaultValueDbPath = arguments[i + 1];
        else return false;
    }
    return true;
}

std::string serviceUsageText(const std::string& program) {
    return program + ", v1.01.00\n"
           "Usage: " + program + " option [files and arguments]\n"
           "       -c <sqlite config db> : path and name of config database (default: ./ZelConfig.db)\n"
           "       -d <sqlite default value db> : path and name of default value database (default: ./ZelConfigDefaultValues.db)\n";
}

void printServiceUsage(const std::string& program) {
    std::fputs(serviceUsageText(program).c_str(), stdout);
    std::fflush(stdout);
}

void tuneDatabaseEngine() {
    // The engine's locking between threads is pure cost in a single-threaded
    // program, and so is its count of memory in use, which nothing reads.
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}
