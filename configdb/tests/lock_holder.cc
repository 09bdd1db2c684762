// Holds an exclusive lock on a database file for another process's tests.
//
//     configdb_lock_holder DATABASE MARKER
//
// Creates MARKER once the lock is held, then waits to be ended (at most one
// minute, so that a forgotten helper cannot linger).
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    FILE* marker = std::fopen(argv[2], "w");
    if (!marker) return 1;
    std::fclose(marker);
    for (int i = 0; i < 600; ++i) usleep(100 * 1000);
    sqlite3_close(db);
    return 0;
}
