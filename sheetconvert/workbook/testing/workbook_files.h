// Test workbooks written by python3-xlwt (Debian's /usr/bin/python3), from
// the JSON description that testing/make_workbook.py documents.
//
//     TempDirectory dir;
//     std::string path = makeWorkbook(dir, "list.xls",
//         R"({"sheets": [{"name": "KVO_Input", "cells": [{"r": 2, "c": 1, "v": "0"}]}]})");
#pragma once

#include <string>

#include "common/testing/test_files.h"

// Writes the workbook and returns its path; a failure of the script fails
// the running test (and returns the path all the same).
std::string makeWorkbook(const TempDirectory& dir, const std::string& name,
                         const std::string& json);

// The script's path, for tests that run it themselves (Python tests).
extern const char* const kMakeWorkbookScript;
