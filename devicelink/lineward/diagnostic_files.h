// The files Lineward writes for the other programs as the module reports:
// zel_diag (module software versions and build dates, read by Frontgate)
// and zel_rvl_conf.txt (configuration type, device words, device types).
// Their line ends are mixed on purpose; readers expect them so.
#pragma once

#include <string>

#include "devicelink/protocol/link_hooks.h"

class DiagnosticFiles : public DiagnosticsHooks {
public:
    DiagnosticFiles(std::string diagPath, std::string confPath)
        : diagPath_(std::move(diagPath)), confPath_(std::move(confPath)) {}

    bool writeModuleVersion(const std::string& text, unsigned module) override;
    void writeBuildDate(uint32_t date, unsigned module) override;
    void writeModuleConfFile(const ModuleConfigRecord& record) override;

    // Deletes zel_diag (the caller clears the mask of modules that reported).
    void removeDiagFile();

private:
    std::string diagPath_;
    std::string confPath_;
};

// The text of zel_rvl_conf.txt for a record.
std::string moduleConfText(const ModuleConfigRecord& record);
