// Datagate's command line.
#pragma once

#include <string>
#include <vector>

#include "common/install_paths.h"

struct ServiceOptions {
    std::string configDbPath = kConfigDbFile;
    std::string defaultValueDbPath = kDefaultValueDbFile;
};

// "-c" and "-d", each followed by a value, in any order and repeated (the
// last value counts). Anything else is a usage error: false.
bool parseServiceArguments(const std::vector<std::string>& arguments, ServiceOptions& options);

// Before the database engine's first use: one thread, no count of memory in
// use. Neither changes a statement or what a request sees.
void tuneDatabaseEngine();

// The four usage lines for program name `program`.
std::string serviceUsageText(const std::string& program);
void printServiceUsage(const std::string& program);
