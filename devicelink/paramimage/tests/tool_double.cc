// Stands in for Emittra or Ingestra in tests. Installed as B/KVO/<name>, it
//   - appends its arguments, one per line, and "cwd=" with its working
//     directory to B/KVO/tmp/<name>.args (a run ends with a line "end");
//   - prints "<name> double ran" on standard output (the tool's log);
//   - with "-t" (the exporter's call) copies B/KVO/tmp/fixture_archive, when
//     present, to the file named after "-z";
//   - ends with the number in B/KVO/tmp/<name>.exit, when present, else 0.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 3;
    std::string exe(self, static_cast<std::size_t>(n));
    std::string kvo = exe.substr(0, exe.rfind('/'));
    std::string name = exe.substr(exe.rfind('/') + 1);
    std::string tmp = kvo + "/tmp/";

    char cwd[PATH_MAX] = {};
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    {
        std::ofstream args(tmp + name + ".args", std::ios::app);
        for (int i = 0; i < argc; ++i) args << argv[i] << '\n';
        args << "cwd=" << cwd << "\nend\n";
    }
    std::printf("%s double ran\n", name.c_str());

    std::string target;
    bool exporter = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-t") exporter = true;
        if (a == "-z" && i + 1 < argc) target = argv[i + 1];
    }
    if (exporter && !target.empty()) {
        std::ifstream in(tmp + "fixture_archive", std::ios::binary);
        if (in) {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out << in.rdbuf();
        }
    }
    std::ifstream code(tmp + name + ".exit");
    int status = 0;
    if (code >> status) return status;
    return 0;
}
