// Test rig of the populate members: a configuration database and a
// default-value database, both real SQLite files made from the installation's
// node tree (configdb/schema.sql + installation/default_values.sql), the
// configuration database without data rows.
//
//     PopulateRig rig;                       // installed counts
//     PopulateRig rig(PopulateRig::kSmall);  // two entries per list
//     rig.writeXml("<Config>...</Config>");
//     std::string out = rig.populate(0);     // standard output of the run
//     rig.pending()                          // (path, index, key) -> value
//
// Members run alone through run(): the size maps are loaded, the reader
// holds the rig's XML file, and the member runs in a transaction that run()
// ends also after a failure, so that a test sees the rows written before it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "common/testing/failure.h"
#include "configdb/config_database.h"
#include "configdb/testing/test_database.h"
#include "import/config_reader.h"
#include "import/import_database.h"

using RowKey = std::tuple<std::string, int, std::string>;  // node path, list index, key
using Rows = std::map<RowKey, std::string>;

class PopulateRig {
public:
    // Extra SQL run on both files after the node tree.
    static const char* const kSmall;

    explicit PopulateRig(const std::string& extraSql = "");

    void writeXml(const std::string& xml);
    const std::string& xmlPath() const { return xmlPath_; }

    // populate / populateFromSFTPXML of the rig's XML file; the output.
    std::string populate(int device);
    std::string populateShort(int device);
    // One member on a reader of the rig's XML file; the output.
    std::string run(const std::function<void(ImportDatabase&, ConfigReader&)>& member);

    // Rows of the configuration database in one state (1 pending, 0, 7).
    Rows rows(int state = 1) const;
    Rows pending() const { return rows(1); }
    // Committed values of the default-value database.
    Rows defaults() const;
    // SQL on the configuration / default-value database file.
    void sqlOnConfig(const std::string& sql) const { runSqlOnFile(configPath_, sql); }
    void sqlOnDefaults(const std::string& sql) const { runSqlOnFile(defaultsPath_, sql); }

    ImportDatabase configDb;
    ImportDatabase defaultValueDb;

private:
    std::string capture(const std::function<void()>& action);

    TempDirectory dir_;
    std::string configPath_, defaultsPath_, xmlPath_;
};

// fixtures/full_device.xml: every value names its database key and, in
// lists, its element id ("key#id").
std::string fullDeviceFile();

