/*
 * Stores uploaded files, runs the external tools that check, import and export them, and sends
 * files back, with each outcome reported as text in the context's response. An upload goes through
 * storeUpload first; its form field then decides whether the check tool runs. Two members carry
 * state between requests: importReady_ lets importConfiguration run after a passed check, and
 * uploadStored_ lets renameDeviceFile move the stored file into the configuration directory. So an
 * upload has to come before either of them, and an export before its download. Tool exit statuses
 * become reply words through the two tables below.
 */
#include "webgateway/transfer_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/file_modes.h"
#include "common/file_replacement.h"
#include "common/install_paths.h"
#include "common/tool_command_lines.h"
#include "webgateway/upload_trim.h"
#include "webgateway/user_file.h"

namespace {

struct StatusWord {
    int status;
    const char* word;
};

// Status 0 has no entry: a check that ends with 0 but leaves no readable summary is looked up here
// too and falls through to unexpected().
constexpr StatusWord kCheckReplies[] = {
    {1, "'fileNoXml'"},     {2, "'fileEmpty'"},    {3, "'fileHeadWrong'"},
    {4, "'fileWrongType'"}, {5, "'fileWrongPara'"}, {6, "'fileStartErr'"},
    {9, "'fileParaErr'"},   {10, "'fileParaErr'"},
};

constexpr StatusWord kImportReplies[] = {
    {0, "'fileImportOk'"},           {2, "'importConfigInvalid'"},
    {3, "'configDatabaseError'"},    {4, "'importSystemConfigError'"},
    {5, "'importDeviceConfigError'"},
};

// The number comes behind the word's closing quote, so status 7 gives 'fileUnexpErr'7'.
std::string unexpected(int status) { return "'fileUnexpErr'" + std::to_string(status) + "'"; }

// The first entry with the status wins. Neither table lists -1, so a tool that could not start is
// reported through unexpected() as well.
std::string wordOf(const StatusWord* table, std::size_t n, int status) {
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].status == status) return table[i].word;
    }
    return unexpected(status);
}

// The tool's exit status; FCGI.log notes only a tool that could not start.
int runLogged(const ProcessSpec& launch, LogFile& log) {
    const ToolRun run = runTool(launch);
    if (!run.started) log.printf("%s\n", run.failure.c_str());
    return run.status;
}

// An empty file counts as read: inserting nothing sets the fail bit of `s`, which is not looked
// at, and `out` becomes empty. When the file cannot be opened, `out` keeps its old content.
bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return !in.bad();
}

// stat follows symbolic links, so a link to a regular file passes while a directory or a missing
// path does not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The result is ignored because a file that is already absent is the normal case for the callers.
void removeFile(const std::string& path) { ::unlink(path.c_str()); }

// The file part of the body into `target`, through a file of this upload's
// own beside it; `opened` false when not even that could be created.
int64_t storeUpload(std::string_view body, const std::string& target, UploadPart& part, LogFile& log, bool& opened) {
    FileReplacement copy(target, kSecretFileMode, kSecretFileMode);
    std::string reason;
    const int fd = copy.begin(reason) ? createPrivateFile(copy.newFile()) : -1;
    opened = fd >= 0;
    if (!opened) {
        // An empty reason leaves errno to explain the failure, as set by the unlink or open inside
        // createPrivateFile.
        log.printf("openfail: %s\n", reason.empty() ? std::strerror(errno) : reason.c_str());
        return kUploadWriteFailed;
    }
    // write may take fewer bytes than offered, so the loop continues with the rest. A return of 0
    // counts as failure, otherwise the loop could spin without progress.
    auto write = [fd](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };
    // Skips the body's first part. A body with fewer than four lines gives an empty rest, which
    // the trim answers with kUploadNoFilePart.
    const std::size_t start = afterLines(body, 4);
    int64_t stored = httpFileUploadTrim(body.substr(start), static_cast<int64_t>(body.size() - start), write, part);
    // close can report a write error that was held back until now. It replaces a successful count
    // but not an earlier, more exact error.
    if (::close(fd) != 0 && stored >= 0) stored = kUploadWriteFailed;
    // An empty file part is no upload either.
    if (stored < 1 || !copy.commit(reason)) {
        // The commit is tried only with at least one byte stored, so this point is reached either
        // without a rename or after a failed one.
        removeFile(target);
        return stored < 1 ? stored : kUploadWriteFailed;
    }
    return stored;
}

}  // namespace

ProcessSpec uploadCheckSpec(const GatewayPaths& paths, std::string_view kind) {
    return toolSpec(uploadCheckCommand(paths.ingestra, paths.uploadFile, kind), paths.base, paths.uploadLog);
}

ProcessSpec projectImportSpec(const GatewayPaths& paths, std::string_view importString, uint32_t permissions) {
    return toolSpec(projectImportCommand(paths.ingestra, importString, permissions), paths.base, paths.uploadLog);
}

ProcessSpec projectExportSpec(const GatewayPaths& paths) {
    return toolSpec(projectExportCommand(paths.emittra), paths.base, paths.exportLog);
}

// The last dot decides and three characters are compared: "plant.pcf2" gives "pcf", while
// "plant.pcf.gz" and a name without a dot give an empty string.
std::string uploadKind(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view extension = fileName.substr(dot + 1);
    for (std::string_view kind : {"pcf", "ucf"}) {
        if (extension.substr(0, 3) == kind) return std::string(kind);
    }
    return {};
}

std::string uploadCheckReply(int status) { return wordOf(kCheckReplies, std::size(kCheckReplies), status); }

std::string projectImportReply(int status) { return wordOf(kImportReplies, std::size(kImportReplies), status); }

// One character outside the set rejects the whole string: "a=1;b>2" passes, "A=1" does not.
bool importStringAllowed(std::string_view importString) {
    for (char c : importString) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == ';' || c == '=' || c == '>';
        if (!allowed) return false;
    }
    return true;
}

void TransferCommands::upload(TransferContext& c, std::string_view body) {
    // Cleared before anything can fail, so that none of the early returns below leaves an older
    // check valid for a new upload.
    importReady_ = 0;
    UploadPart part;
    bool opened = false;
    const int64_t stored = storeUpload(body, c.paths.uploadFile, part, c.log, opened);
    // Set before the early return: when the temporary file could not be created, an earlier upload
    // may still lie at the target, but renameDeviceFile will refuse it. The flag does not depend
    // on the field name or on the check below.
    uploadStored_ = stored >= 1;
    if (!opened) return;  // the header alone
    if (stored < 1) {
        c.response += "'fileEmpty'";
        return;
    }
    if (part.fieldName == "IMPORT_PCF" || part.fieldName == "IMPORT_UCF") {
        // The kind comes from the file name and not from the field, so a .pcf file sent as
        // IMPORT_UCF is checked as "pcf".
        const std::string kind = uploadKind(part.fileName);
        if (kind.empty()) {
            c.response += "'fileWrongType'";
            return;
        }
        // Without this removal, a summary left by an earlier check could be taken for the result
        // of this one.
        removeFile(c.paths.importSummary);
        const int status = runLogged(uploadCheckSpec(c.paths, kind), c.log);
        std::string summary;
        if (status == 0 && readWhole(c.paths.importSummary, summary)) {
            importReady_ = 2;
            // Assigned, not appended: the JSON reply must replace the HTML header that is already
            // in the response.
            c.response = "Content-Type: application/json\r\n\r\n" + summary;
            return;
        }
        // A check that ends with 0 but leaves no summary has not succeeded.
        c.response += uploadCheckReply(status);
        std::string lines;
        // The detail lines follow directly behind the reply word; if their file cannot be read,
        // the word stands alone.
        if ((status == 9 || status == 10) && readWhole(c.paths.deviceXmlErr, lines)) c.response += lines;
        return;
    }
    if (startsWith(part.fieldName, "SERVER_CID")) {
        c.response += "ok\t'fileImportOk'";
        return;
    }
    // A field name that matches nothing above ends here, with the file already stored.
    c.response += unexpected(1792);
}

void TransferCommands::importConfiguration(TransferContext& c) {
    if (importReady_ != 2) {
        c.response += "'importFileError'";
        return;
    }
    const std::string& importString = c.tokens.token(2);
    // The string comes from the request and goes into the tool's arguments, so it is tested before
    // the launch is built.
    if (!importStringAllowed(importString)) {
        c.response += "'importConfigInvalid'";
        return;
    }
    const int status = runLogged(projectImportSpec(c.paths, importString, c.sessions.session().permissions), c.log);
    c.response += projectImportReply(status);
}

void TransferCommands::exportProject(TransferContext& c) {
    // Removing the old project first makes the file test below prove that this run wrote one.
    removeFile(c.paths.projectFile);
    const int status = runLogged(projectExportSpec(c.paths), c.log);
    // An export that ends with 0 but wrote no project has not succeeded.
    c.response += status == 0 && isRegularFile(c.paths.projectFile) ? "ok\t" : "err\t fileTransErr";
}

void TransferCommands::sendFile(TransferContext& c) {
    const std::string& t2 = c.tokens.token(2);
    std::string file;
    // Stays null unless one of the two known names is asked for; a null type then leads to the 404
    // before the file system is touched.
    const char* type = nullptr;
    if (startsWith(t2, "f=")) {
        const std::string_view name = std::string_view(t2).substr(2);
        if (name == "exp") {
            if (!c.sessions.isAdmin()) {
                c.response = "Status: 403\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nerr\t'AccessRight'";
                return;
            }
            file = c.paths.projectFile;
            type = "Content-Type: application/x-zip-compressed\r\n";
        } else if (name == "genericParamConfig") {
            file = c.paths.genericParams;
            type = "Content-Type: application/json; charset=UTF-8\r\n";
        }
    }
    std::string bytes;
    if (type == nullptr || !isRegularFile(file) || !readWhole(file, bytes)) {
        c.response = "Status: 404\nContent-Type: text/plain; charset=UTF-8\n\nerr\t'FileNotFound'";
        return;
    }
    c.response = type;
    // The length test comes first because size() - 2 would wrap around for a shorter path. The
    // browser is told to unpack a file whose path ends in "gz", while the content type still names
    // what is inside.
    if (file.size() >= 2 && file.compare(file.size() - 2, 2, "gz") == 0) c.response += "Content-Encoding: gzip\r\n";
    c.response += "\r\n";
    c.response += bytes;
}

void TransferCommands::renameDeviceFile(TransferContext& c) {
    const std::string& value = c.tokens.parameter(0);
    // An empty parameter becomes '\0', which fails the range test below. Further characters are
    // ignored, so "2x" selects device number 2.
    const char digit = value.empty() ? '\0' : value[0];
    if (digit < '0' || digit > '3' || !uploadStored_ || !isRegularFile(c.paths.uploadFile)) {
        c.response += "err\t cgiErrWri";
        return;
    }
    const std::string stem = c.paths.cfgDir + "/" + deviceFileStem(digit - '0');
    const std::string file = stem + ".xml";
    const std::string backup = stem + ".bak";
    struct stat st {};
    // lstat does not follow links, so even a dangling link at this name counts as a present file
    // and is moved to the backup. When nothing is there, an older backup is left untouched.
    const bool hadFile = ::lstat(file.c_str(), &st) == 0;
    if (hadFile) {
        if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
            c.log.printf("RenaDevCfg: %s: %s\n", backup.c_str(), std::strerror(errno));
            c.response += "err\t cgiErrWri";
            return;
        }
        if (::rename(file.c_str(), backup.c_str()) != 0) {
            c.log.printf("RenaDevCfg: %s: %s\n", file.c_str(), std::strerror(errno));
            c.response += "err\t cgiErrWri";
            return;
        }
    }
    // rename works within one file system, so the upload file and the configuration directory must
    // share one; otherwise this fails and the backup is moved back.
    if (::rename(c.paths.uploadFile.c_str(), file.c_str()) != 0) {
        c.log.printf("RenaDevCfg: %s: %s\n", file.c_str(), std::strerror(errno));
        if (hadFile && ::rename(backup.c_str(), file.c_str()) != 0)
            c.log.printf("RenaDevCfg: %s not restored: %s\n", file.c_str(), std::strerror(errno));
        c.response += "err\t cgiErrWri";
        return;
    }
    // The upload has been moved away, so a second rename needs a new upload first.
    uploadStored_ = false;
    c.response += "ok\t";
}
