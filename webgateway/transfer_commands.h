// Uploads, imports, exports and downloads: the commands of the chain that
// move files. Each gets the response with the HTML header already in it
// (getFile: empty, it writes its own headers).
//
// Upload (administrators; the chain has checked the session):
//   the file part of the body goes to fileupload.tmp through a private
//   temporary file renamed into place only when the whole part was read, so
//   a broken upload leaves no file that could be taken for a whole one (a
//   broken upload removes the previous file too: it is no longer "the last
//   upload"). Field IMPORT_PCF/IMPORT_UCF: Ingestra checks it (kind from the
//   file name's extension) and its exit status picks the reply; SERVER_CID:
//   kept. The raw body (fileTrans.hlp) is removed by the gateway afterwards.
// Import-ready state: 0 at start and at each upload, 2 after a check that
//   ended with 0 and left a summary; impConf runs only in state 2 and leaves
//   it there.
// Tools run by argument vector (command lines: common/tool_command_lines.h),
// in the base directory, standard input /dev/null, standard output appended
// to their log: the upload check and the project import to
// ZELConfigUpload.log, the project export to ZELConfigExport.log.
//   A tool's exit status is read as a signed 8-bit number (exit(-1) is -1);
//   one that cannot start or dies by a signal counts as -1.
// RenaDevCfg: parameter 1's first character 0..3 picks device.xml or
//   deviceN.xml in KVO/cfg; the file becomes deviceN.bak (an older .bak is
//   replaced), the last upload becomes the file; when that last step fails
//   the .bak is moved back. "ok\t" only when the upload is in place.
#pragma once

#include <string>
#include <string_view>

#include "common/log_file.h"
#include "common/process.h"
#include "webgateway/gateway_paths.h"
#include "webgateway/request_body.h"
#include "webgateway/session.h"

struct TransferContext {
    const GatewayPaths& paths;
    const WebSessions& sessions;
    LogFile& log;
    const RequestTokens& tokens;
    std::string& response;
};

class TransferCommands {
public:
    // A multipart body; `body` is the raw body, as written to fileTrans.hlp.
    void upload(TransferContext& c, std::string_view body);
    void importConfiguration(TransferContext& c);  // impConf
    void exportProject(TransferContext& c);        // expZipPro
    void sendFile(TransferContext& c);             // getFile
    void renameDeviceFile(TransferContext& c);     // RenaDevCfg

private:
    int importReady_ = 0;        // 2 after a successful upload check
    bool uploadStored_ = false;  // fileupload.tmp holds this process's last upload
};

// The three tool runs.
ProcessSpec uploadCheckSpec(const GatewayPaths& paths, std::string_view kind);
ProcessSpec projectImportSpec(const GatewayPaths& paths, std::string_view importString, uint32_t permissions);
ProcessSpec projectExportSpec(const GatewayPaths& paths);

// "pcf" or "ucf" when the text after the file name's last '.' begins with
// one of them (case-sensitive), else empty.
std::string uploadKind(std::string_view fileName);

// The reply word of a check that did not end with 0 (without the lines of
// device_xml_err that follow 9 and 10).
std::string uploadCheckReply(int status);

// The reply word of a project import.
std::string projectImportReply(int status);

// Only '0'-'9', 'a'-'z', ';', '=' and '>' (the empty string too).
bool importStringAllowed(std::string_view importString);
