// A stand-in program for the tests: it carries a version section like
// Lineward's and idles until it is ended. Frontgate starts it as KVO/Lineward;
// the web server can run it as a responder that never answers.
#include <signal.h>
#include <unistd.h>

__attribute__((section(".version_info"), used)) static const char kVersionInfo[] =
    "FileDescription=LinewardStub\nFileVersion=v9.8.7\n";

int main() {
    for (;;) pause();
}
