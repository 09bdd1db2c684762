// Frontgate: the FastCGI responder that the web server starts (no
// arguments; descriptor 0 is the listening socket). One request at a time.
#define NO_FCGI_DEFINES
#include <fcgiapp.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/base_directory.h"
#include "webgateway/gateway.h"
#include "webgateway/small_services.h"

namespace {

// Written by the SIGTERM handler and read by the main flow, both in the loop and through the
// gateway's stop callback; volatile sig_atomic_t is the type the language allows for that.
volatile std::sig_atomic_t terminateRequested = 0;
LogFile fcgiLog;

// Splits the time into the two fields nanosleep expects: 1500 ms becomes 1 s and 500000000 ns. A
// signal cuts the pause short, as the remainder is not slept.
void pauseMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Does no cleanup itself, since little may be called in a signal handler; the request loop sees
// the flag and main then shuts down. The flag is set before the accept is told to give up, so the
// loop finds it set.
void onTerminate(int) {
    fcgiLog.writeRaw("Signal terminate\n\r");
    terminateRequested = 1;
    // Makes a waiting accept give up instead of retrying.
    FCGX_ShutdownPending();
}

// Returning from here does not save a program that called abort(), which ends it anyway; a SIGABRT
// sent from outside is only logged.
void onAbort(int) { fcgiLog.writeRaw("Signal abort\n\r"); }

void installHandlers() {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked accept must return
    sa.sa_handler = onTerminate;
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = onAbort;
    sigaction(SIGABRT, &sa, nullptr);
    // A browser that goes away must not end the program.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
}

// The POST body, CONTENT_LENGTH bytes; false when it could not be read whole.
bool readBody(FCGX_Request& request, std::string& body) {
    const char* lengthText = FCGX_GetParam("CONTENT_LENGTH", request.envp);
    // Without a length the body counts as empty and the request still goes to the gateway.
    if (!lengthText || !*lengthText) return true;
    char* end = nullptr;
    errno = 0;
    long long length = std::strtoll(lengthText, &end, 10);
    // The web server bounds the request size; this only guards the arithmetic.
    constexpr long long kMaxBody = 1LL << 30;
    // Must pass before the resize. errno catches a number too large for long long, and *end
    // catches trailing text: "12x" stops at the 'x'.
    if (errno != 0 || *end != '\0' || length < 0 || length > kMaxBody) return false;
    body.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    // FCGX_GetStr takes an int count, so pieces are at most 1 MiB: 2500000 bytes are asked for as
    // 1048576, 1048576 and 402848. An early end of the stream fails the whole body, so a cut one
    // is never handled.
    while (got < body.size()) {
        int chunk = static_cast<int>(std::min<std::size_t>(body.size() - got, 1 << 20));
        int n = FCGX_GetStr(body.data() + got, chunk, request.in);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

WebRequest::Method methodOf(const char* method) {
    if (method && std::strcmp(method, "GET") == 0) return WebRequest::Method::Get;
    if (method && std::strcmp(method, "POST") == 0) return WebRequest::Method::Post;
    return WebRequest::Method::Other;
}

}  // namespace

int main() {
    std::string base;
    if (baseDirectory(base, 2) < 0) return 1;
    if (::chdir(base.c_str()) != 0) return 1;
    installHandlers();
    const GatewayPaths paths = GatewayPaths::under(base);
    fcgiLog.open(paths.fcgiLog, "a+", kRotatedLog);
    fcgiLog.printf("%s %s start new\n", kProgramName, kProgramVersion);
    fcgiLog.printf("WorkingDir: %s\n", base.c_str());

    // The gateway keeps references to paths and the log, so both are declared before it and
    // outlive it.
    Gateway gateway(paths, fcgiLog, systemWallSeconds, readRelayTimeoutMs(paths.relayTimeoutSetting),
                    [] { return terminateRequested != 0; });
    // Nothing has been started by this run yet, so whatever runs the program file now is a
    // leftover.
    gateway.lineward().endLeftovers();

    FCGX_Request request;
    if (FCGX_Init() != 0 || FCGX_InitRequest(&request, 0, 0) < 0) {
        fcgiLog.printf("Session Stop\n\r");
        pauseMs(100);
        return 1;
    }
    gateway.start();

    try {
        for (;;) {
            // Catches a SIGTERM that came while a request was being handled, before the loop
            // blocks in accept again.
            if (terminateRequested) {
                fcgiLog.printf("Session SIGTERM\n\r");
                break;
            }
            int rc = FCGX_Accept_r(&request);
            if (rc < 0) {
                if (rc == -1 || terminateRequested) {
                    fcgiLog.printf("Session SIGTERM\n\r");
                } else {
                    // No request stream exists after a failed accept.
                    fcgiLog.printf("Session SIG???\n\r");
                    pauseMs(100);
                    fcgiLog.printf("FCGX_Accept_r: %d\n", rc);
                }
                break;
            }
            WebRequest web;
            web.method = methodOf(FCGX_GetParam("REQUEST_METHOD", request.envp));
            std::string response;
            if (web.method == WebRequest::Method::Get) {
                const char* q = FCGX_GetParam("QUERY_STRING", request.envp);
                web.queryString = q ? q : "";
                response = gateway.handle(web);
            } else if (web.method == WebRequest::Method::Post && !readBody(request, web.body)) {
                // The gateway never sees a partly read body. The response stays empty, but the
                // request is still finished below and the loop goes on.
                fcgiLog.printf("Session GetStr\n\r");
                pauseMs(100);
            } else {
                response = gateway.handle(web);
            }
            if (!response.empty() &&
                FCGX_PutStr(response.data(), static_cast<int>(response.size()), request.out) < 0) {
                fcgiLog.printf("Session PutStr\n\r");
                pauseMs(100);
                FCGX_Finish_r(&request);
                break;
            }
            FCGX_Finish_r(&request);
            // Reaps a Lineward that has ended. The pause applies only when no process is held; an
            // exited one still counts as held.
            if (!gateway.pollLineward()) pauseMs(100);
        }
    } catch (int e) {
        fcgiLog.printf("Session Exception: %d\n\r", e);
    } catch (...) {
        fcgiLog.printf("Session Exception: %d\n\r", -1);
    }
    // Reached from each way out of the loop, exceptions included, so Lineward is stopped and the
    // session withdrawn before the log closes.
    gateway.shutdown();
    fcgiLog.close();
    return 0;
}
