// Datagate: the FastCGI responder that reads and changes the configuration
// database as JSON, one request at a time.
//
// Process states and how it ends:
//   starting  PWD becomes the working directory; options; a missing
//             configuration database is made from the default-value one.
//             Usage error: exit -1. Database not creatable: exit 1.
//   serving   accept, answer, repeat. No further request (accept fails,
//             shutdown): exit 0. A request without "action", or a failure
//             thrown as text: the reply is finished, then exit -1, and
//             lighttpd starts a new process; or, when lighttpd says so in
//             the environment, the process starts over as a new Datagate on
//             the same listening socket (restartInPlace).
// Between requests both database objects are closed; their engine
// connections are kept aside, holding no lock (config_database.h). Memory
// that a large request freed goes back to the system (memory_return.h).
#include <fcgiapp.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <string>
#include <vector>

#include "configdb/config_database.h"
#include "configservice/default_actions.h"
#include "configservice/memory_return.h"
#include "configservice/request_handler.h"
#include "configservice/startup.h"

namespace {

ConfigDatabase configDb(kDatagateProfile);
ConfigDatabase defaultValueDb(kDatagateProfile);

// A web server that starts a new responder when one ends still sends the
// next request to the one that is going, or finds no responder for a moment,
// and answers with its own error page. Told so by its environment
// (DATAGATE_RESTART_IN_PLACE=1), Datagate ends by becoming a new Datagate in
// the same process instead: nothing of the old one survives (every other
// descriptor is close-on-exec), and the listening socket with the requests
// waiting on it stays. Returns only when that cannot be done.
void restartInPlace(char** argv) {
    const char* wanted = std::getenv("DATAGATE_RESTART_IN_PLACE");
    if (!wanted || std::string(wanted) != "1") return;
    const int flags = ::fcntl(0, F_GETFD);
    if (flags < 0 || ::fcntl(0, F_SETFD, flags & ~FD_CLOEXEC) != 0) return;
    ::execv("/proc/self/exe", argv);
    ::fcntl(0, F_SETFD, flags);
}

// Everything the request allocated is freed when this returns.
AfterRequest answer(Service& service, FCGX_Request& request) {
    Reply out;
    const AfterRequest after = handleRequest(
        service, FCGX_GetParam("REQUEST_METHOD", request.envp), FCGX_GetParam("CONTENT_LENGTH", request.envp),
        [&](char* buffer, int size) { return FCGX_GetLine(buffer, size, request.in) != nullptr; }, out);
    FCGX_PutStr(out.text().data(), static_cast<int>(out.text().size()), request.out);
    return after;
}

int serve(Service& service, char** argv) {
    // Descriptor 0 is the listening socket; no child may inherit it.
    ::fcntl(0, F_SETFD, FD_CLOEXEC);
    // A client that goes away while we answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (FCGX_Init() != 0) return 0;
    FCGX_Request request;
    FCGX_InitRequest(&request, 0, 0);
    MemoryReturn memory;
    for (;;) {
        if (FCGX_Accept_r(&request) < 0) return 0;
        const AfterRequest after = answer(service, request);
        // The reply reaches the client before the process goes or cleans up.
        FCGX_Finish_r(&request);
        if (after == AfterRequest::EndProcess) {
            restartInPlace(argv);
            return -1;
        }
        memory.afterRequest();
    }
}

}  // namespace

int main(int argc, char** argv) {
    tuneDatabaseEngine();
    if (const char* pwd = std::getenv("PWD")) {
        if (::chdir(pwd) != 0) {
            // Ignored: the paths are then taken from the directory we run in.
        }
    }
    const std::string program = argc > 0 ? argv[0] : "Datagate";
    ServiceOptions options;
    if (!parseServiceArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), options)) {
        printServiceUsage(program);
        return -1;
    }
    configDb.setDatabasePath(options.configDbPath);
    defaultValueDb.setDatabasePath(options.defaultValueDbPath);
    if (ensureConfigDatabase(defaultValueDb, configDb, options.configDbPath, options.defaultValueDbPath) != 0)
        return 1;
    Service service{configDb, defaultValueDb, options.configDbPath, options.defaultValueDbPath};
    return serve(service, argv);
}
