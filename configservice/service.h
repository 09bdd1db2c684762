// What every request of Datagate works on: the two database objects, closed
// between requests and reopened on demand from their databasePath (taking up
// the connection each keeps while its file is unchanged), and the files named
// relative to the working directory.
#pragma once

#include <string>

#include "configdb/config_database.h"
#include "configservice/session_check.h"

struct Service {
    ConfigDatabase& configDb;
    ConfigDatabase& defaultValueDb;
    std::string configDbPath;
    std::string defaultValueDbPath;
    std::string sessionTablePath = kSessionTablePath;

    // After a failure: no transaction may stay open and hold the lock
    // against the other programs (closing rolls it back).
    void closeDatabases() {
        configDb.closeDatabase();
        defaultValueDb.closeDatabase();
    }
};
