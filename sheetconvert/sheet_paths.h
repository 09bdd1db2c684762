// Sheetmorph's files under the installation's base directory. An empty base
// (the program's own path could not be read) leaves the paths relative to
// the working directory.
#pragma once

#include <string>

#include "common/install_paths.h"

inline constexpr char kVersionFile[] = "KVO/tmp/ExcelXMLVersion";
inline constexpr const char* kWorkbookFile = kUploadFile;
inline constexpr char kTraceLogFile[] = "KVO/tmp/excelParse.log";
inline constexpr char kErrorFile[] = "KVO/tmp/excel_parse_err";
inline constexpr char kMergeLogFile[] = "KVO/tmp/xml_creat_log.tmp";

inline std::string underBase(const std::string& base, const std::string& relative) {
    return base.empty() ? relative : base + "/" + relative;
}
