/*
 * Drives a whole run: parse the command line, fold the settings into one object, then carry out
 * the options in order through a single ConfigDatabase object. The two single-file actions are
 * wrapped in readCommittedState here, while the two packed exports do that themselves, because
 * they still have to run the archiver after the database is closed. An exception caught here ends
 * the loop, so the options after it are skipped.
 */
#include "export/emittra.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/text_error.h"
#include "configdb/config_database.h"
#include "export/committed_state.h"
#include "export/device_config.h"
#include "export/export_failure.h"
#include "export/export_options.h"
#include "export/node_format.h"
#include "export/packed_exports.h"
#include "export/progress.h"

namespace {

// The arguments are used without a size check because parseExportOptions stores exactly as many as
// the option takes, two for the modes that read args[1].
void runAction(ConfigDatabase& configDb, const ExportSettings& settings, const ExportOption& option) {
    switch (option.mode) {
    case kModeNodeFormat:
        readCommittedState(configDb, settings.configDbPath, [&] {
            progress("Export to: " + option.args[1]);
            exportNodeFormat(configDb, option.args[0], option.args[1]);
        });
        break;
    case kModeWriteDevice:
        readCommittedState(configDb, settings.configDbPath, [&] {
            progress("Write: " + option.args[1]);
            writeDeviceConfig(configDb, option.args[0], option.args[1], settings.templatePath);
        });
        break;
    case kModeProject:
        exportProject(configDb, settings, option.args[0]);
        break;
    case kModeArchive:
        exportDeviceArchive(configDb, settings, option.args[0]);
        break;
    default:
        break;  // settings took effect before the first action
    }
}

void failureLine(const std::string& line) {
    // Standard output may be buffered; flushing it first keeps earlier output ahead of the error
    // line when both streams share a terminal or log.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

int runEmittra(int argc, char** argv) {
    // argc may be 0 or argv[0] null; the usage text then shows the fixed name.
    const char* programName = argc > 0 && argv[0] ? argv[0] : kEmittraName;
    std::vector<ExportOption> options;
    if (parseExportOptions(argc, argv, options) != 0) {
        printExportUsage(stdout, programName);
        return -1;
    }
    const ExportSettings settings = applySettings(options);
    ConfigDatabase configDb(kEmittraProfile);
    try {
        for (const auto& option : options) runAction(configDb, settings, option);
    } catch (const ExportFailure& failure) {
        // ExportFailure does not derive from std::exception, so without a handler of its own it
        // would pass the last catch below.
        failureLine(failure.line());
        return -1;
    } catch (const TextError& error) {
        failureLine("exception: " + error.message());
        return -1;
    } catch (const std::exception& error) {
        failureLine(std::string("exception: ") + error.what());
        return -1;
    }
    return 0;
}
