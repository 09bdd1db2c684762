// Ingestra: imports configurations into the configuration database.
// Exit codes: 0 every command ran; -1 (255) usage, failure or unsupported
// schema generation; 1, 2, 20, 22 the upload check; 2 a bad import string.
#include <iostream>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/text_error.h"
#include "import/command_line.h"
#include "import/config_reader.h"
#include "import/ingestra_run.h"

namespace {

std::vector<Command> commandList;
IngestraRun ingestra;

int fail(const std::string& message) {
    std::cout << std::flush;
    std::cerr << "exception: " << message << "\n";
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    reportXmlDiagnosticsForLog();
    if (parseCommandLine(argc, argv, commandList) != 0) {
        printUsage(std::cout, argc > 0 ? argv[0] : "Ingestra");
        return -1;
    }
    ingestra.applySettings(commandList);
    try {
        for (const Command& command : commandList) ingestra.run(command);
    } catch (const ProcessEnd& end) {
        std::cout << std::flush;
        return end.code;
    } catch (const TextError& error) {
        return fail(error.message());
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    return 0;
}
