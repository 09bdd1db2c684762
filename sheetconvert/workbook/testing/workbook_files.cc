/*
 * Runs a Python script that writes a test workbook, handing it the target path as its argument and
 * the JSON as its input.
 */
#include "sheetconvert/workbook/testing/workbook_files.h"

#include <gtest/gtest.h>

#include "common/process.h"

const char* const kMakeWorkbookScript = MAKE_WORKBOOK_SCRIPT;

std::string makeWorkbook(const TempDirectory& dir, const std::string& name,
                         const std::string& json) {
    std::string path = dir.file(name);
    ProcessSpec spec({"/usr/bin/python3", kMakeWorkbookScript, path});
    spec.input = json;
    ProcessResult result = runProcess(spec);
    // The exit code counts only if the process started.
    EXPECT_TRUE(result.started && result.exitCode == 0)
        << "make_workbook.py failed (" << result.startError << ") on " << json;
    return path;
}
