// Holds an exclusive lock on a database file for another process's tests.
//
//     configdb_lock_holder DATABASE MARKER [shared]
//
// With "shared" it holds a read lock instead: others may read and prepare a
// write, but no one can commit one.
// Creates MARKER once the lock is held, then waits to be ended (at most one
// minute, so that a forgotten helper cannot linger).
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "shared") == 0)) return 2;
    const char* lock = argc == 4 ? "BEGIN; SELECT count(*) FROM sqlite_master;" : "BEGIN EXCLUSIVE;";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    if (sqlite3_exec(db, lock, nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    FILE* marker = std::fopen(argv[2], "w");
    if (!marker) return 1;
    std::fclose(marker);
    for (int i = 0; i < 600; ++i) usleep(100 * 1000);
    sqlite3_close(db);
    return 0;
}
