/*
 * Checks the text that the diagnostic files receive, byte for byte, including the mixed line ends
 * that belong to the format. The first two tests go through files, the last one looks at the
 * formatted text alone.
 */
#include "devicelink/lineward/diagnostic_files.h"

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devicelink/protocol/module_config_record.h"

namespace {

// "old text" is missing from the expected content because a version line for module 0 starts the
// file again. The line for module 1 and both build dates, module 0's included, are appended.
TEST(DiagnosticFiles, ZelDiagStartsAgainWithTheBaseModule) {
    TempDirectory dir;
    DiagnosticFiles files(dir.path() + "/zel_diag", dir.path() + "/zel_rvl_conf.txt");
    EXPECT_TRUE(files.writeModuleVersion("old text", 0));
    EXPECT_TRUE(files.writeModuleVersion("RVL-BASE.005.002k", 0));
    EXPECT_TRUE(files.writeModuleVersion("RVL-EXT1.001.000a", 1));
    files.writeBuildDate(1700000000u, 0);
    files.writeBuildDate(1700000100u, 1);
    EXPECT_EQ(readFile(dir.path() + "/zel_diag"),
              "Grundmodul RVL Version: RVL-BASE.005.002k\n"
              "Erweiterungsmodul 1; RVL Version: RVL-EXT1.001.000a\n"
              " Grundmodul  build date: 1700000000 (s)\r\n"
              " Erweiterungsmodul 1\n build date: 1700000100 (s)\r\n");

    files.removeDiagFile();
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/zel_diag"));
}

TEST(DiagnosticFiles, UnwritableDiagFileReportsFailure) {
    DiagnosticFiles files("/nonexistent-dir/zel_diag", "/nonexistent-dir/zel_rvl_conf.txt");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(files.writeModuleVersion("RVL-BASE.005.002k", 0));
    // The line still goes to standard output when the file cannot be opened; the return value
    // alone tells of the failure.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Grundmodul RVL Version: RVL-BASE.005.002k\n");
    files.writeModuleConfFile(ModuleConfigRecord{});  // skipped, no crash
}

// Flag 0x10 adds 4096 to a type: 1382 becomes 5478 for device 3. Flag 0x30 on device 2 adds the
// same 4096 and no more.
TEST(ModuleConfText, TypesFromTheDeviceWords) {
    ModuleConfigRecord record;
    record.configurationType = 0x0002;
    record.format = 3;
    record.deviceWords = {0x0103, 0x0083, 0x0000, 0x1F3F};
    record.highFlags = {0x00, 0x00, 0x30, 0x10};  // flags add 0x1000 from format 3 on
    EXPECT_EQ(moduleConfText(record),
              "#Konfigurationstyp=   2 (hex)\r"
              "#Device0:  103 (hex)\rTyp0=290\r"    // 0x0122
              "#Device1:   83 (hex)\rTyp1=4130\r"   // 0x1022
              "#Device2:    0 (hex)\rTyp2=4096\r"   // 0 + flag
              "#Device3: 1f3f (hex)\rTyp3=5478\r\n");  // 0x0566 + 0x1000

    // The flags are still set in the record, yet device 3 falls back from 5478 to 1382.
    record.format = 2;  // flags not carried: no addition
    record.deviceWords[2] = 0;
    std::string text = moduleConfText(record);
    EXPECT_NE(text.find("Typ2=0\r"), std::string::npos);
    EXPECT_NE(text.find("Typ3=1382\r\n"), std::string::npos);
}

}  // namespace
