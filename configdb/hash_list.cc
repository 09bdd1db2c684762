#include "configdb/hash_list.h"

#include <cctype>
#include <sstream>

#include "common/process.h"
#include "common/text_error.h"

namespace {

// Lines arrive in pieces of at most this many characters, the line feed
// counted, as a fixed line buffer would give them.
constexpr std::size_t kMaxLine = 1023;

bool readPiece(std::istream& in, std::string& line) {
    line.clear();
    char c;
    while (line.size() < kMaxLine && in.get(c)) {
        line.push_back(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

enum class ReaderState { Header, Separator, Entries };

// Takes one entry line into the list; a line without a blank is passed over.
void takeEntry(const std::string& line, int mode, HashList& list) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return;
    std::string hash = line.substr(0, blank);
    for (char& c : hash) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::size_t start = line.find_first_not_of(' ', blank + 1);
    if (mode == kHashListArchiver && start != std::string::npos) {
        const std::size_t afterSize = line.find(' ', start);
        start = afterSize == std::string::npos ? afterSize : line.find_first_not_of(' ', afterSize);
    }
    // Nothing after the blanks is an empty name, whether or not a line feed
    // ends the line.
    if (start == std::string::npos) start = line.size();
    if (line.compare(start, 2, "./") == 0) start += 2;
    const std::size_t end = line.find_first_of(" \t\r\n", start);
    list.emplace(line.substr(start, end == std::string::npos ? end : end - start), hash);
}

}  // namespace

void readHashList(std::istream& in, int mode, HashList& list) {
    ReaderState state = mode == kHashListArchiver ? ReaderState::Header : ReaderState::Entries;
    std::string line;
    while (readPiece(in, line)) {
        switch (state) {
        case ReaderState::Header:
            if (line.compare(0, 6, "SHA256") == 0) state = ReaderState::Separator;
            break;
        case ReaderState::Separator:
            if (line[0] == '-') state = ReaderState::Entries;
            break;
        case ReaderState::Entries:
            if (line[0] == '-') return;
            if (line[0] != '#') takeEntry(line, mode, list);
            break;
        }
    }
}

HashListing listArchiveHashes(const std::string& archiver, const std::string& directory,
                              const std::vector<std::string>& names) {
    ProcessSpec launch({archiver, "h", "-scrcsha256"});
    launch.argv.insert(launch.argv.end(), names.begin(), names.end());
    launch.workingDirectory = directory;
    launch.output = ChildOutput::Capture;
    launch.captureError = true;
    const ProcessResult result = runProcess(launch);
    if (!result.started) throw TextError("Could not execute process");
    HashListing listing;
    std::istringstream text(result.output);
    readHashList(text, kHashListArchiver, listing.hashes);
    listing.status = result.exitCode;
    listing.readToEnd = result.outputComplete;
    listing.errors = result.errorOutput;
    return listing;
}
