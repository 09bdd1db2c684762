// Each command line that Lineward or Frontgate builds for a tool is read by
// that tool's own parser as the option it means, with the arguments given.
#include "common/tool_command_lines.h"

#include <gtest/gtest.h>

#include "export/export_options.h"
#include "import/command_line.h"

namespace {

// Root of the installation the commands are built for; the absolute paths expected below all start
// with it.
const InstallPaths kTree{"/B"};

// The pointers refer into the strings of `argv`, so `argv` must outlive the result and stay
// unchanged while the parser uses it. No null pointer ends the list: the parsers are given the
// count.
std::vector<const char*> words(const std::vector<std::string>& argv) {
    std::vector<const char*> out;
    for (const auto& w : argv) out.push_back(w.c_str());
    return out;
}

// A parser result other than 0 is recorded as a failure, but the test goes on with the options
// read so far, so callers check the size before they index.
std::vector<ExportOption> emittraReads(const std::vector<std::string>& argv) {
    std::vector<ExportOption> options;
    const auto w = words(argv);
    EXPECT_EQ(parseExportOptions(static_cast<int>(w.size()), w.data(), options), 0);
    return options;
}

std::vector<Command> ingestraReads(const std::vector<std::string>& argv) {
    std::vector<Command> commands;
    const auto w = words(argv);
    EXPECT_EQ(parseCommandLine(static_cast<int>(w.size()), w.data(), commands), 0);
    return commands;
}

}  // namespace

TEST(ToolCommandLines, EmittraReadsTheArchiveAndTheProjectExport) {
    const auto archive = emittraReads(archiveExportCommand(kTree));
    // ASSERT rather than EXPECT, because archive[3] is read below and a shorter list must end the
    // test here.
    ASSERT_EQ(archive.size(), 4u);
    const ExportSettings absolute = applySettings(archive);
    EXPECT_EQ(absolute.configDbPath, "/B/KVO/cfg/ZelConfig.db");
    EXPECT_EQ(absolute.defaultValueDbPath, "/B/KVO/cfg/ZelConfigDefaultValues.db");
    EXPECT_EQ(absolute.templatePath, "/B/KVO/cfg/device_config_template.xml");
    EXPECT_EQ(archive[3].mode, kModeArchive);
    EXPECT_EQ(archive[3].args, (std::vector<std::string>{"/B/KVO/tmp/device_to_rvlp.7z"}));

    // Frontgate's relative names are Emittra's own defaults.
    const auto project = emittraReads(projectExportCommand("/B/KVO/Emittra"));
    ASSERT_EQ(project.size(), 4u);
    // `defaults` is left as constructed and so holds Emittra's built-in paths; only `relative` has
    // the parsed options applied.
    const ExportSettings relative = applySettings(project), defaults;
    EXPECT_EQ(relative.configDbPath, defaults.configDbPath);
    EXPECT_EQ(relative.defaultValueDbPath, defaults.defaultValueDbPath);
    EXPECT_EQ(relative.templatePath, defaults.templatePath);
    EXPECT_EQ(project[3].mode, kModeProject);
    EXPECT_EQ(project[3].args, (std::vector<std::string>{"KVO/tmp/KVOSystem.pcf"}));
}

TEST(ToolCommandLines, IngestraReadsTheArchiveImportTheUploadCheckAndTheProjectImport) {
    struct Case {
        std::vector<std::string> argv;
        std::string configDb;
        std::vector<Command> after;  // the commands behind -c and -d
    } cases[] = {
        {archiveImportCommand(kTree), "/B/KVO/cfg/ZelConfig.db",
         {{kImportArchive, {"/B/KVO/tmp/device_from_rvlp.7z"}}, {kPermissionOption, {"0x02"}}}},
        {uploadCheckCommand("/B/KVO/Ingestra", "/B/KVO/tmp/fileupload.tmp", "ucf"), "KVO/cfg/ZelConfig.db",
         {{kCheckUpload, {"/B/KVO/tmp/fileupload.tmp", "ucf", "KVO/tmp/import.json"}}}},
        {projectImportCommand("/B/KVO/Ingestra", "sys;dev=0>0o", 11), "KVO/cfg/ZelConfig.db",
         {{kImportProject, {"sys;dev=0>0o"}}, {kPermissionOption, {"11"}}}},
    };
    for (const auto& c : cases) {
        const auto commands = ingestraReads(c.argv);
        // Two database options come before the commands of the case: the archive import has 2 + 2
        // = 4, the upload check 2 + 1 = 3. The indexing below relies on this size.
        ASSERT_EQ(commands.size(), 2 + c.after.size()) << c.argv[0];
        EXPECT_EQ(commands[0].kind, kConfigDbOption);
        EXPECT_EQ(commands[0].args, (std::vector<std::string>{c.configDb}));
        EXPECT_EQ(commands[1].kind, kDefaultDbOption);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(commands[2 + i].kind, c.after[i].kind) << i;
            EXPECT_EQ(commands[2 + i].args, c.after[i].args) << i;
        }
    }
    // The parser hands the permission on as text, so its value is checked apart: the prefix 0x is
    // understood and "0x02" gives 2.
    EXPECT_EQ(permissionFlags("0x02"), 2u);
}
