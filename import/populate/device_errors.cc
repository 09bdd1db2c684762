// The outputs of each device error. Entry d keeps its blink code from the
// default-value database; the first errMask of the file whose errId equals
// that code supplies the six outputs. The node is replaced as a whole.
#include <iostream>
#include <utility>

#include "configdb/result_table.h"
#include "import/config_reader.h"
#include "import/import_database.h"
#include "import/populate/element_table.h"
#include "import/populate_members.h"
#include "import/step_timer.h"

using namespace populate;

namespace {

const char* const kOutputKeys[] = {"blinkCode",        "outputToOkLed",       "outputToWatchdogRelay",
                                   "outputToCollectiveError", "outputToProtocol",
                                   "outputToFaultActive", "outputToFaultChannel"};

// output key -> column of the file's error list.
const std::pair<const char*, const char*> kFromFile[] = {
    {"outputToOkLed", "errBlink"},         {"outputToWatchdogRelay", "errRelay"},
    {"outputToCollectiveError", "errCollect"}, {"outputToProtocol", "errItf"},
    {"outputToFaultActive", "errOutAct"},  {"outputToFaultChannel", "errOutput"},
};

}  // namespace

void populateDeviceErrors(ImportDatabase& db, ConfigReader& reader) {
    const std::string node = "/system/deviceErrors";
    if (!db.hasWriteAccess(node)) return;
    StepTimer timer("", false);  // its timing line names no member: "took Nms to run."
    std::cout << "Populating device errors\n";

    ResultTable errors, output;
    reader.readTable(errors, "/Config/AnnunciatorConfig/errMaskConf/errMask");
    const long long n = arraySize(db, "deviceErrors");
    for (long long d = 0; d < n; ++d) {
        const auto row = static_cast<std::size_t>(d);
        KeyValueMap defaults;
        db.defaultValues().getKeyValuesByPath(entry(node, d), defaults);
        for (const char* key : kOutputKeys) output.setCell(row, key, mapDefault(defaults, key));
        const std::string& blinkCode = mapDefault(defaults, "blinkCode");
        for (std::size_t r = 0; r < errors.rowCount(); ++r) {
            if (errors.cellByHeader(r, "errId") != blinkCode) continue;
            for (const auto& [key, column] : kFromFile)
                output.setCell(row, key, errors.cellByHeader(r, column));
            break;
        }
    }
    db.replaceNodeDataByPath(node, output, kStatePending);
    timer.finish();
}
