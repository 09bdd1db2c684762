/*
 * Runs the callback between begin and end; a throw skips both closing calls.
 */
#include "export/committed_state.h"

void readCommittedState(ConfigDatabase& db, const std::string& path, const std::function<void()>& reads) {
    db.openDatabase(path);
    db.beginTransaction();
    reads();
    db.endTransaction();
    db.closeDatabase();
}
