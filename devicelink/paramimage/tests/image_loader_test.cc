// loadParameterImage over real database files: the fall-back to the
// default-value database, failures that leave no image, the station count,
// and committed against pending values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/process.h"
#include "common/text_error.h"
#include "configdb/config_database.h"
#include "configdb/testing/lock_holder.h"
#include "devicelink/paramimage/tests/image_fixture.h"

namespace paramimage::testing {
namespace {

// Only the default-value database exists here. Channel and LED lists are then filled from entry 0
// for every channel of both stations, while relay cards, buttons and windows are still read at
// their own index.
TEST(LoadParameterImage, FallsBackToDefaultsWithEntryZeroOnlyNodes) {
    ImageFixture f;
    std::vector<Row> rows = stations(2);
    rows.push_back({kChannels, 0, "debounceTime", "500"});
    rows.push_back({kChannels, 5, "debounceTime", "7"});     // not read: entry 0 stands for all
    rows.push_back({kLedColors, 0, "ledInvalid", "9"});
    // Index 49 = 48 + 1 would be LED 1 of station 1. The loop below expects 9 there, so this 3
    // must not show up.
    rows.push_back({kLedColors, 49, "ledInvalid", "3"});
    rows.push_back({kRelayCards, 40 + 3, "input", "77"});    // read entry by entry
    rows.push_back({kRelayCards, 3, "input", "11"});
    // Six buttons per station make this button 1 of station 1, so word 345 is 4 in that block and
    // stays 0 in station 0.
    rows.push_back({kButtons, 6 + 1, "acknowledgeMask", "4"});
    rows.push_back({kWindows, 30 + 29, "assignedChannel", "5"});
    f.defaults(rows);

    LoadedImage img = f.load();
    ASSERT_EQ(img.status, kImageLoaded) << f.errors;
    EXPECT_TRUE(img.usingDefaultValues);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // the fall-back message must come before anything else in the stream.
    EXPECT_EQ(f.errors.rfind("could not open CONFIG_DB, trying to open CONFIG_DEFAULT_VALUES_DB : "
                             "Error open DB " + f.configPath(), 0), 0u)
        << f.errors;
    for (int s = 0; s < 2; ++s) {
        const StationBlock& b = img.built.image.stations[s];
        for (int ch = 0; ch < 48; ++ch) {
            EXPECT_EQ(b.word(99 + ch), 500) << s << "/" << ch;
            // Each LED takes four words, so the last one checked is 363 + 4 * 47 = 551.
            EXPECT_EQ(b.word(363 + 4 * ch), 9) << s << "/" << ch;
        }
    }
    EXPECT_EQ(img.built.image.stations[0].bytes[438 + 3], 11);
    EXPECT_EQ(img.built.image.stations[1].bytes[438 + 3], 77);
    EXPECT_EQ(img.built.image.stations[0].word(345), 0);
    EXPECT_EQ(img.built.image.stations[1].word(345), 4);
    EXPECT_EQ(img.built.image.stations[1].bytes[658 + 29], 5);
}

// The defaults stand in only for a configuration database that is not
// there to use; one that exists and fails to open is a failed load.
TEST(LoadParameterImage, DefaultsStandInOnlyForAMissingOrInvalidFile) {
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
    struct Case {
        const char* name;
        void (*makeConfig)(const std::string& path);
        bool fallsBack;
    } cases[] = {
        {"missing", [](const std::string&) {}, true},
        {"empty file", [](const std::string& p) { std::ofstream{p}; }, true},
        {"not a database", [](const std::string& p) { std::ofstream{p} << std::string(4096, 'x'); }, true},
        {"a directory", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, false},
    };
    for (const Case& c : cases) {
        ImageFixture f;
        // Usable defaults are present in every case, so a load that does not fall back has
        // declined them rather than failed to find them.
        f.defaults(stations(1));
        c.makeConfig(f.configPath());
        LoadedImage img = f.load();
        EXPECT_EQ(img.status, c.fallsBack ? kImageLoaded : kImageConfigUnusable) << c.name << ": " << f.errors;
        EXPECT_EQ(img.usingDefaultValues, c.fallsBack) << c.name;
        // The message and the fall-back must go together: it appears when the defaults are tried
        // and is absent when the load is given up.
        EXPECT_EQ(f.errors.find("trying to open CONFIG_DEFAULT_VALUES_DB") != std::string::npos, c.fallsBack)
            << c.name << ": " << f.errors;
    }
}

// Another program holding the configuration database locked past the busy
// time-out (a short one here): no image from the default values (they would
// overwrite the module's configuration), and the engine's reason named.
TEST(LoadParameterImage, ALockedConfigurationIsAFailedLoad) {
    // The defaults hold one station and the configuration two, so the count of 2 at the end shows
    // which file the image came from.
    ImageFixture f;
    f.defaults(stations(1));
    f.config(stations(2));
    LockHolder holder(f.configPath(), f.dir.file("locked"));
    // Without the lock the load would simply succeed, so the test stops if the holder did not get
    // it.
    ASSERT_TRUE(holder.held());
    DatabaseProfile shortWait = kLinewardProfile;
    // The load has to run into the time-out, and a short one keeps the test from waiting out the
    // full default.
    shortWait.busyTimeoutMs = 2;
    LoadedImage locked = f.load(shortWait);
    // The next load overwrites f.errors, so the messages of the locked one are copied first.
    std::string lockedErrors = f.errors;
    holder.release();

    EXPECT_EQ(locked.status, kImageConfigUnusable) << lockedErrors;
    EXPECT_FALSE(locked.usingDefaultValues);
    EXPECT_NE(lockedErrors.find("could not open CONFIG_DB"), std::string::npos) << lockedErrors;
    EXPECT_NE(lockedErrors.find("database is locked"), std::string::npos) << lockedErrors;
    EXPECT_EQ(lockedErrors.find("CONFIG_DEFAULT_VALUES_DB"), std::string::npos) << lockedErrors;
    EXPECT_NE(locked.failure.find("database is locked"), std::string::npos) << locked.failure;

    LoadedImage released = f.load();
    EXPECT_EQ(released.status, kImageLoaded) << f.errors;
    EXPECT_EQ(released.built.stationCount, 2);
}

// Lineward's image is read from the state the exporter reads: it waits for
// another program's lock as long as the exporter does.
TEST(LoadParameterImage, WaitsForALockAsLongAsTheExporter) {
    EXPECT_EQ(kLinewardProfile.busyTimeoutMs, kEmittraProfile.busyTimeoutMs);
    // An exclusive and a shared lock by another program are both to be waited out.
    for (const auto kind : {LockHolder::Kind::Exclusive, LockHolder::Kind::Shared}) {
        ImageFixture f;
        f.config(stations(2));
        LockHolder holder(f.configPath(), f.dir.file("locked"), kind);
        // This check has to come before the thread starts: returning from the test with a thread
        // that has not been joined would end the whole program.
        ASSERT_TRUE(holder.held());
        // The lock outlasts the start of the load by about 300 ms, so the load passes only if it
        // waits instead of giving up at once.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder.release();
        });
        LoadedImage img = f.load();
        // The thread uses holder by reference, so it is joined before holder and the fixture go
        // out of scope.
        release.join();
        EXPECT_EQ(img.status, kImageLoaded) << f.errors;
        EXPECT_EQ(img.built.stationCount, 2);
        EXPECT_EQ(img.configured, (std::vector<int>{0, 1}));
    }
}

// The state stays held until release: nobody commits in between, readers
// go on.
TEST(LoadParameterImage, NoCommitLandsWhileTheStateIsHeld) {
    ImageFixture f;
    std::vector<Row> rows = stations(1);
    rows.push_back({kChannels, 0, "debounceTime", "100", 7});
    rows.push_back({kChannels, 0, "debounceTime", "200", 1});
    f.config(rows);
    // Used directly instead of through f.load(), because the test needs the time between loading
    // and releasing the state.
    ImageState state(InstallPaths{f.base()});
    std::ostringstream err;
    LoadedImage img = state.load(err);
    ASSERT_EQ(img.status, kImageLoaded) << err.str();

    DatabaseProfile shortWait = kIngestraProfile;
    ConfigDatabase writer(shortWait);
    writer.openDatabase(f.configPath());
    // The pending 200 is there to be committed, so the exception comes from the state being held
    // and not from an empty commit.
    EXPECT_THROW(writer.commitChanges(), TextError);
    writer.closeDatabase();
    ConfigDatabase reader(kEmittraProfile);
    reader.openDatabase(f.configPath());
    // Still the committed 100: the refused commit changed nothing, and a reader is not blocked by
    // the held state.
    EXPECT_EQ(reader.getValueByPath(std::string(kChannels) + "[0].debounceTime", ""), "100");
    reader.closeDatabase();

    // From here the same commit must go through, and the new load below sees 200.
    state.release();
    writer.openDatabase(f.configPath());
    writer.commitChanges();
    writer.closeDatabase();
    EXPECT_EQ(f.load().built.image.stations[0].word(99), 200);
}

// Which stations the device archive has a file of: the configured devices
// of the same state.
TEST(LoadParameterImage, NamesTheStationThatHasNoDeviceFile) {
    const struct {
        std::vector<Row> changes;
        const char* missing;  // "" when every station has its file
    } cases[] = {
        {{}, ""},
        {{{kDevices, 1, "deviceType", "0"}}, "station 1 has no device file"},
        {{{kDevices, 0, "deviceType", "0"}}, "station 0 has no device file"},
    };
    for (const auto& c : cases) {
        ImageFixture f;
        std::vector<Row> rows = stations(2);
        // The list index serves as a position in the vector, which works because stations() puts
        // entry s at position s. A change must therefore use index 0 or 1.
        for (const Row& change : c.changes) rows[change.index] = change;
        f.config(rows);
        LoadedImage img = f.load();
        // A deviceType of "0" does not make the load fail; only the question about the device file
        // has a different answer.
        ASSERT_EQ(img.status, kImageLoaded) << f.errors;
        const std::string why = stationWithoutDeviceFile(img);
        if (*c.missing == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_EQ(why.rfind(c.missing, 0), 0u) << why;
    }
    // A result that was never loaded has no configured stations and gets a message of its own
    // instead of naming station 0.
    LoadedImage none;
    EXPECT_EQ(stationWithoutDeviceFile(none), "no station under /devices/deviceConfigurations");
}

TEST(LoadParameterImage, NeitherDatabaseOpens) {
    ImageFixture f;
    LoadedImage img = f.load();
    EXPECT_EQ(img.status, kImageNoDatabase);
    EXPECT_NE(f.errors.find("could not open CONFIG_DEFAULT_VALUES_DB : Error open DB " +
                            f.defaultsPath()),
              std::string::npos)
        << f.errors;
}

TEST(LoadParameterImage, AFailingReadLeavesNoImage) {
    ImageFixture f;
    // The database opens but lacks the LED colour node, so the failure comes while reading and has
    // a different status from a file that cannot be used.
    f.config(stations(1), kLedColors);
    LoadedImage img = f.load();
    EXPECT_EQ(img.status, kImageReadFailed);
    EXPECT_NE(f.errors.find("parameter image not built, nothing is written: unknown path"),
              std::string::npos)
        << f.errors;
}

TEST(LoadParameterImage, NoStationLeavesNoImage) {
    ImageFixture f;
    // All nodes exist and a channel value is present, but deviceConfigurations has no entry, so
    // reading works and the station count is 0.
    f.config({{kChannels, 0, "debounceTime", "5"}});
    LoadedImage img = f.load();
    EXPECT_EQ(img.status, kImageNoStation);
    EXPECT_NE(f.errors.find("no station"), std::string::npos) << f.errors;
}

// Committed entries at indexes 0 and 2 make two stations, but the blocks are then filled from
// devices 0 and 1. Device 1 has only a pending value, so word 50 of the second block is 0 although
// its station number is 2.
TEST(LoadParameterImage, CountsListIndexesNotTheirValues) {
    ImageFixture f;
    f.config({{kDevices, 0, "deviceDil", "1"}, {kDevices, 2, "deviceDil", "1"},
              {kDevices, 1, "deviceStoreState", "1", 1}});  // pending only: not a station
    LoadedImage img = f.load();
    ASSERT_EQ(img.status, kImageLoaded) << f.errors;
    EXPECT_EQ(img.built.stationCount, 2);
    EXPECT_EQ(img.built.image.stations[0].word(50), 1);
    EXPECT_EQ(img.built.image.stations[1].word(50), 0);  // device 1's entry, not index 2
    EXPECT_EQ(img.built.image.stations[1].word(0), 2);
}

// The image has room for four blocks. The surplus is not an error: stationCount stops at 4,
// configuredCount keeps the 6, and a message tells of the difference.
TEST(LoadParameterImage, BuildsFourOfMoreStationsAndSaysSo) {
    ImageFixture f;
    f.config(stations(6));
    LoadedImage img = f.load();
    ASSERT_EQ(img.status, kImageLoaded) << f.errors;
    EXPECT_EQ(img.built.stationCount, 4);
    EXPECT_EQ(img.built.configuredCount, 6);
    EXPECT_NE(f.errors.find("6 stations configured"), std::string::npos) << f.errors;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(img.built.image.stations[s].word(0), s + 1);
}

// Both rows share node, index and key and differ only in value and lock, so the lock alone decides
// which one the image takes.
TEST(LoadParameterImage, TakesCommittedValuesUntilTheCommit) {
    ImageFixture f;
    std::vector<Row> rows = stations(1);
    rows.push_back({kChannels, 0, "debounceTime", "100", 7});  // committed, replaced
    rows.push_back({kChannels, 0, "debounceTime", "200", 1});  // pending
    f.config(rows);
    LoadedImage before = f.load();
    ASSERT_EQ(before.status, kImageLoaded) << f.errors;
    EXPECT_EQ(before.built.image.stations[0].word(99), 100);

    ConfigDatabase db(kLinewardProfile);
    db.openDatabase(f.configPath());
    db.commitChanges();
    // Closed before loading again, so the second load opens the file afresh and reads what the
    // commit left in it.
    db.closeDatabase();
    EXPECT_EQ(f.load().built.image.stations[0].word(99), 200);
}

}  // namespace
}  // namespace paramimage::testing
