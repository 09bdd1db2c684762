#include "import/archiver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <iostream>
#include <sstream>

#include "common/install_paths.h"
#include "common/log_text.h"
#include "common/process.h"
#include "configdb/file_helpers.h"
#include "import/xml_file.h"

namespace {

bool isModeText(const std::string& token) {
    if (token.size() != 10) return false;
    for (std::size_t i = 1; i < token.size(); ++i)
        if (std::string("rwxsStT-").find(token[i]) == std::string::npos) return false;
    return true;
}

bool unsafePath(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    // Both separators: an archive made elsewhere may use either.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

const char* typeName(ArchiveKind kind) { return kind == ArchiveKind::Zip ? "zip" : "7z"; }

// The declared size of an entry ("Size = " line): none when empty or not a
// number; one too large for 64 bits reads as the largest.
std::optional<uint64_t> declaredSize(const std::string& text) {
    if (text.empty()) return std::nullopt;
    uint64_t size = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (size > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        size = size * 10 + digit;
    }
    return size;
}

// The first link below `directory`, or "".
std::string findLink(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = directory + "/" + name;
        struct stat info{};
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) found = path;
        else if (S_ISDIR(info.st_mode)) found = findLink(path);
        if (!found.empty()) break;
    }
    closedir(dir);
    return found;
}

}  // namespace

std::string refusalLine(const std::string& refusal) {
    return messageForLog("Refused: " + refusal);
}

std::string archiverPath(const std::string& workingDirectory) {
    return workingDirectory + "/" + kArchiverProgram;
}

bool listingIsSafe(const std::string& listing, ArchiveKind kind, std::string& reason) {
    // The archive's own lines come first, then "----------" and the entries,
    // each a block of "name = value" lines ended by another line (an empty
    // one, or a closing "Warnings: 1" after data behind the archive). A
    // single-stream file's entry may have no "Path = " line.
    const std::string wanted = typeName(kind);
    const uint64_t entryBound = maxXmlFileBytes();
    std::istringstream lines(listing);
    std::string line, type, path;
    bool entries = false, inEntry = false;
    std::optional<uint64_t> size;
    int entryCount = 0;
    uint64_t unpackedBytes = 0;
    const auto kindIsWanted = [&] {
        if (type == wanted) return true;
        reason = "archive type " + (type.empty() ? std::string("unknown") : type) + ", not " + wanted;
        return false;
    };
    const auto entryFits = [&] {
        if (!inEntry) return true;
        inEntry = false;
        if (!size) {
            reason = "entry without a declared size: " + path;
            return false;
        }
        if (*size > entryBound) {
            reason = "entry larger than " + std::to_string(entryBound) + " bytes: " + path;
            return false;
        }
        unpackedBytes = *size > UINT64_MAX - unpackedBytes ? UINT64_MAX : unpackedBytes + *size;
        if (unpackedBytes > kMaxUnpackedBytes) {
            reason = "entries unpack to more than " + std::to_string(kMaxUnpackedBytes) + " bytes";
            return false;
        }
        return true;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!entries) {
            // Several "Type = " lines (an archive inside another) must all agree.
            if (line.rfind("Type = ", 0) == 0 && (type.empty() || type == wanted)) type = line.substr(7);
            if (line == "----------") {
                if (!kindIsWanted()) return false;
                entries = true;
            }
            continue;
        }
        if (line.find(" = ") == std::string::npos) {
            if (!entryFits()) return false;
            continue;
        }
        if (!inEntry) {
            inEntry = true;
            path.clear();
            size.reset();
            if (++entryCount > kMaxArchiveEntries) {
                reason = "more than " + std::to_string(kMaxArchiveEntries) + " entries";
                return false;
            }
        }
        if (line.rfind("Path = ", 0) == 0) {
            path = line.substr(7);
            if (unsafePath(path)) {
                reason = "unsafe path: " + path;
                return false;
            }
        } else if (line.rfind("Size = ", 0) == 0) {
            size = declaredSize(line.substr(7));
        } else if (line.rfind("Attributes = ", 0) == 0) {
            std::istringstream tokens(line.substr(13));
            std::string token;
            while (tokens >> token)
                if (isModeText(token) && token[0] == 'l') {
                    reason = "link: " + path;
                    return false;
                }
        } else if (line.rfind("Symbolic Link = ", 0) == 0 || line.rfind("Hard Link = ", 0) == 0) {
            if (line.find(" = ") + 3 < line.size()) {
                reason = "link: " + path;
                return false;
            }
        }
    }
    if (!entries && !kindIsWanted()) return false;
    return entryFits();
}

ArchiverRun unpackArchive(const std::string& archiver, const std::string& archive, ArchiveKind kind,
                          const std::string& directory, bool flat,
                          const std::optional<std::string>& password) {
    ArchiverRun run;
    // A name that begins with "-" would read as a switch.
    const std::string named = archive.rfind('-', 0) == 0 ? "./" + archive : archive;
    run.argv = {archiver, flat ? "e" : "x", "-y", named, "-o" + directory};
    std::cout << "unzipCmd: " << commandLineText(run.argv) << "\n" << std::flush;

    ProcessSpec listing({archiver, "l", "-slt", named});
    listing.output = ChildOutput::Capture;
    listing.errorToDevNull = true;
    if (password) listing.input = *password + "\n";
    const ProcessResult listed = runProcess(listing);
    if (!listed.started || listed.exitCode != 0) {
        run.status = listed.started ? listed.exitCode : -1;
        run.refusal = "the archive cannot be listed";
        return run;
    }
    if (!listingIsSafe(listed.output, kind, run.refusal)) {
        run.status = 2;
        return run;
    }

    ProcessSpec unpack(run.argv);
    if (password) unpack.input = *password + "\n";
    unpack.fileSizeLimit = maxXmlFileBytes();
    // The archiver gives files the modes stored in the archive, less its umask.
    unpack.fileModeMask = kWorkingFileMask;
    // Through pipes: the limit would also hold for a log file that is our
    // standard output. The archiver quotes the archive (its comment on
    // standard output, the names of entries it failed on on standard error),
    // whose texts may hold line breaks its output does not mark: its output
    // says nothing the status does not beyond those and is not passed on,
    // and its errors reach standard error as one line, escaped and cut.
    unpack.output = ChildOutput::Capture;
    unpack.captureError = true;
    const ProcessResult result = runProcess(unpack);
    std::cerr << toolErrorsForLog(result.errorOutput) << std::flush;
    run.status = result.started ? result.exitCode : -1;
    if (run.status == 0) {
        const std::string link = findLink(directory);
        if (!link.empty()) {
            run.status = 2;
            run.refusal = "link: " + link;
        }
    }
    if (run.status != 0) {
        // What a damaged archive or a stopped archiver left is no file of the
        // archive: nothing of it stays (a failure here changes nothing).
        deleteTree(directory);
        createDirectory(directory);
    }
    return run;
}
