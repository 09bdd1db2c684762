// One export action reads one committed state: the configuration database
// opened, one read transaction taken before the action's first read and
// ended after its last (the files it fills meanwhile included), then
// closed, before anything outside the database (the archiver) runs. So no
// file of the action holds values of two commits.
//
// In rollback-journal mode the transaction holds a shared lock to its end:
// another program's COMMIT waits for it, and one with a short busy time-out
// (Datagate, Ingestra) fails "database is locked" as under any other lock,
// committing nothing. Before the first read Emittra waits up to its busy
// time-out for a writer's lock. After a failure the transaction stays open
// until the connection goes with the process; it wrote nothing.
#pragma once

#include <functional>
#include <string>

#include "configdb/config_database.h"

void readCommittedState(ConfigDatabase& db, const std::string& path, const std::function<void()>& reads);
