/*
 * Checks how a command line becomes a list of options and how that list becomes settings. The
 * tests call the parser in this process, without starting the program or opening a database. The
 * parser answers 0 or -1 and fills the list in the order given; applySettings then picks the paths
 * out of it and keeps defaults for the rest. The usage text is compared through a file, since it
 * is printed to a stream.
 */
#include "export/export_options.h"

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace {

// Adds the program name that a real argument list starts with, so the tests write just the words
// after it. The words are taken by value because of that insertion, and the pointers handed to the
// parser refer to this copy. The options are passed on even if the line was rejected.
int parse(std::vector<std::string> words, std::vector<ExportOption>* out = nullptr) {
    words.insert(words.begin(), "Emittra");
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    std::vector<ExportOption> options;
    const int result = parseExportOptions(static_cast<int>(argv.size()), argv.data(), options);
    if (out) *out = options;
    return result;
}

TEST(ExportOptionsTest, AcceptedAndRejectedCommandLines) {
    // A device number is read from the start of the word: " +2x" and "3abc" are accepted, while
    // "abc" and the empty word have no digits and fail. The range is that of a signed 32-bit
    // number, so 2147483647 passes and 2147483648 does not. The keywords belong to -x alone and
    // must be in capitals. A negative number is accepted here. Short options cannot be joined, and
    // a word left over rejects the line.
    const struct {
        std::vector<std::string> words;
        int result;
    } cases[] = {
        {{}, -1},
        {{"-c", "other.db"}, 0},  // settings alone: nothing runs
        {{"-c"}, -1},
        {{"-w", "0"}, -1},
        {{"-w", "0", "a.xml"}, 0},
        {{"-w", "abc", "a.xml"}, -1},
        {{"-w", "ALL", "a.xml"}, -1},
        {{"-w", " +2x", "a.xml"}, 0},
        {{"-x", "ALL"}, -1},
        {{"-x", "ALL", "a.xml"}, 0},
        {{"-x", "SYSTEM", "a.xml"}, 0},
        {{"-x", "DISPLAY", "a.xml"}, -1},  // only the project export uses it
        {{"-x", "all", "a.xml"}, -1},
        {{"-x", "abc", "a.xml"}, -1},
        {{"-x", "", "a.xml"}, -1},
        {{"-x", "7", "a.xml"}, 0},
        {{"-x", "-1", "a.xml"}, 0},
        {{"-x", "3abc", "a.xml"}, 0},
        {{"-x", "2147483647", "a.xml"}, 0},
        {{"-x", "2147483648", "a.xml"}, -1},
        {{"-x", "-2147483649", "a.xml"}, -1},
        {{"-q"}, -1},
        {{"-X", "ALL", "a.xml"}, -1},
        {{"--config", "a.db"}, -1},
        {{"-cd", "a.db"}, -1},
        {{"-p", "out.pcf", "-c", "b.db"}, 0},
        {{"-z"}, -1},
        {{"-t", "t.xml", "-d", "d.db", "-z", "a.7z", "-p", "b.pcf"}, 0},
        {{"-x", "SYSTEM", "a.xml", "stray"}, -1},
    };
    for (const auto& c : cases) {
        // The brackets keep an empty word visible and show where each word ends, for example
        // [-x][][a.xml].
        std::string line;
        for (const auto& w : c.words) line += "[" + w + "]";
        EXPECT_EQ(parse(c.words), c.result) << line;
    }
}

TEST(ExportOptionsTest, OptionsKeepTheirOrderAndArguments) {
    std::vector<ExportOption> options;
    // Settings and actions are mixed on purpose: -c keeps its place in the list between the two
    // actions instead of being taken out.
    ASSERT_EQ(parse({"-w", "0", "a.xml", "-c", "x.db", "-x", "SYSTEM", "b.xml", "-z", "c.7z"}, &options), 0);
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].mode, kModeWriteDevice);
    EXPECT_EQ(options[0].args, (std::vector<std::string>{"0", "a.xml"}));
    EXPECT_EQ(options[1].mode, kModeConfigDb);
    EXPECT_EQ(options[2].mode, kModeNodeFormat);
    EXPECT_EQ(options[2].args, (std::vector<std::string>{"SYSTEM", "b.xml"}));
    EXPECT_EQ(options[3].mode, kModeArchive);
    EXPECT_EQ(options[3].args, (std::vector<std::string>{"c.7z"}));
}

TEST(ExportOptionsTest, TheLastSettingWinsAndDefaultsStayOtherwise) {
    std::vector<ExportOption> options;
    ASSERT_EQ(parse({"-c", "first.db", "-x", "SYSTEM", "a.xml", "-c", "second.db", "-t", "t.xml"}, &options), 0);
    // Both -c options are in the list and the later one counts. The default value path was not
    // given, so it keeps its default although other settings were changed.
    const ExportSettings s = applySettings(options);
    EXPECT_EQ(s.configDbPath, "second.db");
    EXPECT_EQ(s.templatePath, "t.xml");
    EXPECT_EQ(s.defaultValueDbPath, "KVO/cfg/ZelConfigDefaultValues.db");
    // An empty list gives the defaults alone.
    const ExportSettings none = applySettings({});
    EXPECT_EQ(none.configDbPath, "KVO/cfg/ZelConfig.db");
    EXPECT_EQ(none.templatePath, "KVO/cfg/device_config_template.xml");
}

TEST(ExportOptionsTest, UsageTextWordForWord) {
    TempDirectory dir;
    // The function writes to a C stream, so a file in a temporary directory collects the text. It
    // must be closed before it is read, or buffered output could be missing.
    std::FILE* out = std::fopen(dir.file("usage").c_str(), "w");
    printExportUsage(out, "./KVO/Emittra");
    std::fclose(out);
    EXPECT_EQ(readFile(dir.file("usage")),
              "./KVO/Emittra, v1.02.00\n"
              "Usage: ./KVO/Emittra option [files and arguments]\n"
              "       -w <device nr> <out xml file>  : write xml config file for specified device\n"
              "       -x <ALL|SYSTEM|device nr> <out xml file>  : export xml config file for specified device or system\n"
              "       -c <sqlite config db> : path and name of config database (default: ./ZelConfig.db)\n"
              "       -d <sqlite default value db> : path and name of default value database (default: ./ZelConfigDefaultValues.db)\n"
              "       -t <template file for xml write> : path and name of template file (default: ./device_config_template.xml)\n"
              "       -p <out parameter pcf> : export packed parameters\n"
              "       -z <out parameter 7z file> : export packed parameters to write to (DVQ) device\n");
}

}  // namespace
