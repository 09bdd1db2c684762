/*
 * Builds two SQLite files per rig, runs import code against them and reads the results back as
 * maps. The constructor creates the files and opens both databases; a test then writes the XML
 * file before it calls populate(), populateShort() or run(), which share capture() to return what
 * was printed. The row readers go through query(), which opens its own read-only connection, so
 * they see what has reached the file and not state held in configDb.
 */
#include "import/populate/tests/populate_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <stdexcept>

#include "common/text_error.h"

namespace {

Rows query(const std::string& path, const std::string& where) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    const std::string sql =
        "SELECT n.nodePath, d.listIndex, d.key, d.value FROM dataItems d "
        "JOIN nodes n ON n.nodeId = d.nodeId WHERE " + where;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot query " + path);
    }
    Rows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto text = [&](int column) {
            const unsigned char* t = sqlite3_column_text(statement, column);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        // The key holds no state, so the callers filter on one transactionLock value; with two
        // states mixed, rows of the same path, index and key would overwrite each other.
        rows[{text(0), sqlite3_column_int(statement, 1), text(2)}] = text(3);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace

// Two entries per device list (four function inputs, so that the Ext
// elements are read), two device errors and logic formulas.
const char* const PopulateRig::kSmall = R"(
UPDATE nodes SET structsPerDevice = 2 WHERE structsPerDevice > 2 AND nodeName <> 'functionInputs';
UPDATE nodes SET arraySize = 2 WHERE nodeName IN ('deviceErrors', 'logicFormulas');
)";

PopulateRig::PopulateRig(const std::string& extraSql)
    : configPath_(dir_.file("ZelConfig.db")),
      defaultsPath_(dir_.file("ZelConfigDefaultValues.db")),
      xmlPath_(dir_.file("device.xml")) {
    const std::string tree = readFile(INSTALLED_DEFAULT_VALUES_SQL) + "\n" + extraSql;
    createTestDatabase(defaultsPath_, tree);
    // The DELETE is appended to the extra SQL, which therefore has to end with a semicolon; data
    // rows that it inserts are removed here too.
    createTestDatabase(configPath_, tree + "\nDELETE FROM dataItems;");
    configDb.openDatabase(configPath_);
    defaultValueDb.openDatabase(defaultsPath_);
    configDb.setDefaultValues(defaultValueDb);
    configDb.setXmlFile(xmlPath_);
    configDb.setUserGroup(11);
}

void PopulateRig::writeXml(const std::string& xml) {
    // The unnamed stream closes at the end of this statement, so the whole text is written before
    // a reader opens the file. A second call replaces the earlier XML.
    std::ofstream(xmlPath_, std::ios::binary) << xml;
}

std::string PopulateRig::capture(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        // Ends the capture before the exception leaves; GoogleTest allows one stdout capturer at a
        // time, so the next capture() would otherwise abort.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

std::string PopulateRig::populate(int device) {
    return capture([&] { configDb.populate(device); });
}

std::string PopulateRig::populateShort(int device) {
    return capture([&] { configDb.populateFromSFTPXML(device); });
}

std::string PopulateRig::run(const std::function<void(ImportDatabase&, ConfigReader&)>& member) {
    configDb.loadArraySizes();
    configDb.loadStructsPerDevice();
    ConfigReader reader(&defaultValueDb);
    reader.loadFile(xmlPath_);
    configDb.beginTransaction();
    try {
        const std::string out = capture([&] { member(configDb, reader); });
        configDb.endTransaction();
        return out;
    } catch (...) {
        configDb.endTransaction();
        throw;
    }
}

Rows PopulateRig::rows(int state) const {
    return query(configPath_, "d.transactionLock = " + std::to_string(state));
}

Rows PopulateRig::defaults() const { return query(defaultsPath_, "d.transactionLock = 0"); }

std::string fullDeviceFile() { return readFile(std::string(POPULATE_FIXTURES) + "/full_device.xml"); }
