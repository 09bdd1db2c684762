// Times a first-generation import of a full four-device configuration (the
// same device file imported as devices 0 to 3, one populate each) and,
// in the same run, inserting the rows it wrote into an empty database in
// one transaction: with one prepared statement, and with one prepared per
// row. Prints the median times and the medians of each run's ratios (the
// run's import beside its own inserts, so that a machine that changes speed
// between runs does not skew them); not a test.
//
//     firstgen_import_bench DEVICE_XML DEFAULT_VALUES_SQL [RUNS]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "common/text_error.h"
#include "common/testing/test_files.h"
#include "configdb/testing/test_database.h"
#include "import/import_database.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns copies of its text, so the rows outlive the statement and connection they were read from
// and can feed both insert timings.
struct Row {
    int nodeId, listIndex;
    std::string key, value;
};

// Accepts the success codes of prepare, exec and step alike, so one helper serves them all. The
// message is the connection's latest error, so no other call on `db` may come in between.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Picks out the import's rows by transactionLock = 1, the same value kInsert writes, so the plain
// inserts produce rows of the same kind. With the read-only flag a missing file is an error and is
// not created.
std::vector<Row> pendingRows(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT nodeId, listIndex, key, value FROM dataItems WHERE transactionLock = 1",
                             -1, &s, nullptr), db, "prepare");
    std::vector<Row> rows;
    // Each text pointer is valid only until the next step, so the strings are copied into the Row
    // at once.
    while (sqlite3_step(s) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1),
                        reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                        reinterpret_cast<const char*>(sqlite3_column_text(s, 3))});
    // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

const char* const kInsert =
    "INSERT INTO dataItems (nodeId, listIndex, key, value, transactionLock) VALUES (?, ?, ?, ?, 1)";

// Parameters count from 1, in the order of kInsert's columns. The statement is left stepped, so
// the caller must reset or finalize it before the next row.
void insertRow(sqlite3* db, sqlite3_stmt* s, const Row& row) {
    sqlite3_bind_int(s, 1, row.nodeId);
    sqlite3_bind_int(s, 2, row.listIndex);
    sqlite3_bind_text(s, 3, row.key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, row.value.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(s), db, "insert");
}

// One prepared statement for every row, or one prepared per row (as a
// caller does that runs each insert on its own).
double insertInOneTransaction(const std::string& path, const std::vector<Row>& rows, bool reuse) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    // Opening the file stays outside the measured time; preparing, inserting, finalizing and the
    // commit are inside it.
    const auto start = Clock::now();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* s = nullptr;
    if (reuse) check(sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr), db, "prepare");
    for (const Row& row : rows) {
        if (reuse) {
            insertRow(db, s, row);
            // Without the reset, SQLite would refuse to bind the next row's values to a statement
            // that has been stepped.
            sqlite3_reset(s);
        } else {
            check(sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr), db, "prepare");
            insertRow(db, s, row);
            sqlite3_finalize(s);
        }
    }
    if (reuse) sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    return seconds;
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count yields the upper
// middle value: of four sorted values, the one at index 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: firstgen_import_bench DEVICE_XML DEFAULT_VALUES_SQL [RUNS]\n";
        return 2;
    }
    try {
        const std::string xml = argv[1];
        const std::string tree = readFile(argv[2]);
        if (tree.empty()) throw std::runtime_error(std::string("cannot read ") + argv[2]);
        // The default of nine is odd, so the median is the true middle value, index 4. The strict
        // conversion rejects an argument such as "9x".
        const int runs = argc > 3 ? static_cast<int>(toInt32Strict(argv[3])) : 9;
        std::vector<double> imports, inserts, perRowInserts, ratios, perRowRatios;
        std::size_t rowCount = 0;
        for (int run = 0; run < runs; ++run) {
            // Each run gets its own folder and databases, so no run works on rows that an earlier
            // one left behind.
            TempDirectory dir;
            const std::string defaults = dir.file("defaults.db"), config = dir.file("config.db"),
                              plain = dir.file("plain.db"), perRow = dir.file("per_row.db");
            createTestDatabase(defaults, tree);
            // The same SQL with dataItems emptied afterwards: the import and both insert timings
            // start from alike databases that hold no rows in that table.
            createTestDatabase(config, tree + "\nDELETE FROM dataItems;");
            createTestDatabase(plain, tree + "\nDELETE FROM dataItems;");
            createTestDatabase(perRow, tree + "\nDELETE FROM dataItems;");

            ImportDatabase configDb, defaultValueDb;
            configDb.openDatabase(config);
            defaultValueDb.openDatabase(defaults);
            configDb.setDefaultValues(defaultValueDb);
            configDb.setXmlFile(xml);
            configDb.setUserGroup(11);

            // What populate prints to std::cout is caught in memory, which keeps terminal output
            // out of the timing. The old buffer must be put back before `discarded` goes out of
            // scope at the end of the run.
            std::ostringstream discarded;  // the members' lines
            std::streambuf* out = std::cout.rdbuf(discarded.rdbuf());
            const auto start = Clock::now();
            for (int device = 0; device < 4; ++device) configDb.populate(device);
            imports.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            std::cout.rdbuf(out);
            // The import's connection is closed before pendingRows opens the same file through its
            // own.
            configDb.closeDatabase();

            const std::vector<Row> rows = pendingRows(config);
            rowCount = rows.size();
            inserts.push_back(insertInOneTransaction(plain, rows, true));
            perRowInserts.push_back(insertInOneTransaction(perRow, rows, false));
            // back() is this run's value in each list, so the quotient pairs times taken close
            // together: an import of 0.6 s beside inserts of 0.2 s gives 3.
            ratios.push_back(imports.back() / inserts.back());
            perRowRatios.push_back(imports.back() / perRowInserts.back());
        }
        const double import = median(imports), insert = median(inserts),
                     perRowInsert = median(perRowInserts);
        std::printf("first-generation import, four devices: %zu rows, median of %d runs\n", rowCount, runs);
        std::printf("  import                                     %8.1f ms\n", import * 1000);
        std::printf("  insert in one transaction, one statement   %8.1f ms\n", insert * 1000);
        std::printf("  insert in one transaction, one per row     %8.1f ms\n", perRowInsert * 1000);
        std::printf("  ratio import / insert (target: within 3)   %8.2f\n", median(ratios));
        std::printf("  ratio import / insert prepared per row     %8.2f\n", median(perRowRatios));
    } catch (const TextError& error) {
        std::cerr << "exception: " << error.message() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "exception: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
