// A FastCGI responder that answers every request with the same reply: the
// floor of what lighttpd and the FastCGI round trip cost, for the Datagate
// benchmark. The reply body is the file named by CONSTANT_REPLY_FILE, sent
// after Datagate's own content-type line.
#include <fcgiapp.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main() {
    ::fcntl(0, F_SETFD, FD_CLOEXEC);
    const char* file = std::getenv("CONSTANT_REPLY_FILE");
    if (!file) return 2;
    std::ifstream in(file, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    const std::string reply = "Content-Type: application/json; charset=UTF-8\n\n" + body.str() + "\n";
    if (FCGX_Init() != 0) return 1;
    FCGX_Request request;
    FCGX_InitRequest(&request, 0, 0);
    char buffer[1024];
    while (FCGX_Accept_r(&request) >= 0) {
        while (FCGX_GetStr(buffer, sizeof buffer, request.in) > 0) {
        }
        FCGX_PutStr(reply.data(), static_cast<int>(reply.size()), request.out);
    }
    return 0;
}
