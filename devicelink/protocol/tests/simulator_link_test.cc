// The engine and the parser against the simulated signalling module over a
// socket pair, on the fake clock: each loop step is one 10 ms cycle.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/tests/link_test_support.h"
#include "tests/support/signalling_module_client.h"

namespace {

// Joins a real link to a simulated module. Engine time comes from the fake clock and moves only in
// cycle(), while the module answers in real time. The module does not exist until start() has run,
// so each test calls that first.
class SimulatorLink : public ::testing::Test {
protected:
    FakeClock clock{2000000};
    RecordingLog log;
    TestTransfer transfer;
    DeviceLink link{clock, log};
    std::unique_ptr<SignallingModule> module;
    std::vector<std::vector<uint8_t>> sent;
    // Real-time wait for the module while a telegram of ours is outstanding:
    // long enough that a slow machine does not turn into engine repeats.
    int outstandingWaitMs = 20;

    void start(std::vector<std::string> knobs = {}) {
        knobs.push_back("heartbeat=0");
        module = SignallingModule::onSocketPair(knobs);
        link.setTransferHooks(&transfer);
    }

    // One serial-loop cycle: timers, what came in (waiting briefly in real
    // time so the module can answer), the next frame out.
    void cycle() {
        // Time moves before the timers run, and input is parsed before the next frame is built, so
        // that an answer to received data can leave in the same cycle.
        clock.advance(10);
        link.runSoftTimers();
        const bool waiting = link.engine.txLength >= 7 && link.engine.lastAckReceived != link.engine.awaitedAck;
        pollfd p{module->linkFd(), POLLIN, 0};
        // Poll returns as soon as data is there, so the longer wait costs time only when the
        // module is slow. Input beyond 128 bytes stays in the socket for the next cycle.
        if (poll(&p, 1, waiting ? outstandingWaitMs : 2) > 0) {
            uint8_t in[128];
            ssize_t n = read(module->linkFd(), in, sizeof in);
            if (n > 0) link.parseReceivedBytes(in, static_cast<std::size_t>(n));
        }
        uint8_t out[256];
        std::size_t n = link.buildNextTelegram(out);
        if (n > 0) {
            ASSERT_EQ(write(module->linkFd(), out, n), static_cast<ssize_t>(n));
            sent.emplace_back(out, out + n);
        }
    }

    // Cycles until `done`; the real-time bound only stops a hang.
    bool runUntil(const std::function<bool()>& done, int seconds = 60) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            cycle();
        }
        return done();
    }
    bool upAndVersions() { return link.engine.linkState == kLinkNormal && (link.versionCount & kVersionsComplete); }
};

// The device words 259 and 131 are 0x0103 and 0x83, two stations. Build dates arrive after the
// versions, hence the second wait. Exactly three time telegrams are expected, counted 0 to 2.
TEST_F(SimulatorLink, HandshakeToNormalOperation) {
    start({"device_words=[259,131,0,0]", "format=5", "extra=305419896"});
    ASSERT_TRUE(runUntil([&] { return upAndVersions(); }));
    EXPECT_EQ(link.moduleConfig.deviceWords[1], 131);
    EXPECT_EQ(link.moduleConfig.extra, 305419896u);
    EXPECT_EQ(link.presentStations, 2);
    EXPECT_EQ(link.moduleVersions[1].text, "RVL-EXT1.006.002a");
    ASSERT_TRUE(runUntil([&] { return link.buildDates[1] == 1735689601u; }));
    nlohmann::json s = module->state();
    EXPECT_EQ(s["live_replies"], 1);
    ASSERT_EQ(s["time_syncs"].size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s["time_syncs"][i]["count"], i);
    EXPECT_EQ(s["time_syncs"][0]["seq"], 0);
    EXPECT_EQ(s["bad_frames"], 0);
    EXPECT_TRUE(link.linkIsUp());
}

// The commands are queued before any handshake, so the link must hold them until normal operation
// and then send them in the order they were queued.
TEST_F(SimulatorLink, CommandsQueuedEarlyLeaveInNormalOperation) {
    start();
    for (uint8_t i = 0; i < 5; ++i) link.queueCommand(20 + i, i, 100 + i);
    ASSERT_TRUE(runUntil([&] { return module->state()["commands"].size() == 5; }));
    nlohmann::json commands = module->state()["commands"];
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(commands[i]["code"], 20 + i);
        EXPECT_EQ(commands[i]["kind"], 32);
        EXPECT_EQ(commands[i]["k"], i);
        EXPECT_EQ(commands[i]["v"], 100 + i);
    }
}

TEST_F(SimulatorLink, WithheldAcknowledgesBringRepeatsThenABreakThenRecovery) {
    start({"repeat_interval=0.2", "max_repeats=2"});
    ASSERT_TRUE(runUntil([&] { return upAndVersions(); }));
    module->set("withhold_acks", -1);
    // Each cycle moves the fake clock by 10 ms whatever the real wait, so a short wait only saves
    // real time on the way to the break.
    outstandingWaitMs = 1;  // nothing will come
    link.queueCommand(9, 9, 9);
    ASSERT_TRUE(runUntil([&] { return link.engine.linkBroken; }, 120));
    EXPECT_TRUE(log.has("TX:Warten auf REPEAT-TELEGRAMM -> Count: 5\r\n"));
    EXPECT_EQ(link.faults.entries[kFaultLink].state, 1u);
    EXPECT_EQ(module->state()["withheld"].get<int>(), 7) << "the telegram and six repeats";

    // The module's own telegram goes unacknowledged on the broken link, so it
    // starts a new handshake.
    module->set("withhold_acks", 0);
    outstandingWaitMs = 20;
    module->report(2, 0, 1, 0);
    ASSERT_TRUE(runUntil([&] { return upAndVersions() && link.faults.entries[kFaultLink].state == 0; }));
    // A lower bound, since the recovery may take more than one handshake.
    EXPECT_GE(module->state()["handshakes"].get<int>(), 2);
}

// Both reports travel in sequence, so once the relay from the second is visible, the channel
// report before it has been evaluated too.
TEST_F(SimulatorLink, ReportsReachTheProcessImage) {
    start();
    ASSERT_TRUE(runUntil([&] { return upAndVersions(); }));
    module->report(1, 5, 0x000F, 0);
    module->report(32, 7, 1, 0);
    ASSERT_TRUE(runUntil([&] { return link.image.relayStates[7].state == 1; }));
    EXPECT_EQ(link.image.channelStates[5][kCurrentValue].state, 0x000F);
    std::vector<uint8_t> dump = link.dumpProcessImage();
    EXPECT_EQ(dump[2] | (dump[3] << 8), (1 << 8) | 1);
}

// Writes image and archive, then queries them and compares with what was sent. The write is armed
// before the handshake, so the configuration telegram leads into it instead of the time telegrams.
TEST_F(SimulatorLink, ParameterWriteThenQueryReadsItBack) {
    start({"config_type=0"});
    link.write.writeSequenceFlags = kWriteImage | kWriteArchive;
    ASSERT_TRUE(runUntil([&] { return link.parameterWriteDone(); }));
    nlohmann::json s = module->state();
    EXPECT_EQ(s["archive"], "a0a1a2a3a4a5a6a7a8a9");
    std::string block = s["image_blocks"]["0"];
    std::string expected;
    for (uint8_t b : transfer.block) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", b);
        expected += hex;
    }
    EXPECT_EQ(block.substr(0, 2 * 630), expected);

    // Must be set before the query, because the station data is counted only after the archive
    // part has ended.
    transfer.archiveResultAtEnd = kArchiveComplete;
    ASSERT_TRUE(runUntil([&] { return link.engine.linkState == kLinkNormal; }));
    link.requestParameterQuery();
    ASSERT_TRUE(runUntil([&] { return link.readOutCounter >= kReadOutAllStations; }, 120));
    EXPECT_EQ(std::vector<uint8_t>(link.readOutImage.begin(), link.readOutImage.begin() + 630), transfer.block);
    // The archive came first: 10 bytes, L = 18, packets 0..2.
    ASSERT_EQ(transfer.archiveCalls.size(), 3u);
    // Without the station byte, four bytes of packet number and count come first, so index 4 is
    // the first data byte: 18 = 10 + 8 in packet 0, and 0xA0, the first archive byte, in packet 1.
    EXPECT_EQ(transfer.archiveCalls[0][4], 18);
    EXPECT_EQ(transfer.archiveCalls[1][4], 0xA0);
}

TEST_F(SimulatorLink, LiveTelegramDuringAWriteRestartsTheImage) {
    start();
    link.write.writeSequenceFlags = kWriteImage;
    // A next packet of 1 means packet 0 has been handed out and the image is not finished.
    ASSERT_TRUE(runUntil([&] { return link.write.writePacket == 1; }));
    // Hold the write in the middle (nothing acknowledged), then a new live telegram.
    module->set("withhold_acks", -1);
    for (int i = 0; i < 20; ++i) cycle();
    EXPECT_FALSE(link.parameterWriteDone());
    module->set("withhold_acks", 0);
    module->live();
    ASSERT_TRUE(runUntil([&] { return link.parameterWriteDone(); }));

    std::vector<int> packetsSent;
    for (auto& f : sent)
        if (f[4] == telegram::kTypeParameterWrite) packetsSent.push_back(f[8]);
    // At least one packet from before the interruption plus the three of the full restart; repeats
    // may add more.
    ASSERT_GE(packetsSent.size(), 4u);
    EXPECT_EQ(packetsSent.front(), 0);
    EXPECT_EQ(std::vector<int>(packetsSent.end() - 3, packetsSent.end()), (std::vector<int>{0, 1, 2}))
        << "the image starts again at its first packet";
    nlohmann::json s = module->state();
    EXPECT_EQ(s["handshakes"], 2);
    EXPECT_EQ(s["image_blocks"]["0"].get<std::string>().substr(0, 8), "01080f16");
}

TEST_F(SimulatorLink, LineFaultsAreSurvived) {
    start({"split=3", "split_pause=0.004"});
    module->set("garbage", 17);
    module->set("corrupt_crc", 2);
    ASSERT_TRUE(runUntil([&] { return upAndVersions(); }));
    EXPECT_TRUE(log.has("RX: CRC is not valid!\r\n"));
    module->set("split", 0);
    // Ten unusable frames stay well under the 64 that stop the link.
    module->request("unusable 10");
    module->report(2, 1, 1, 0);
    ASSERT_TRUE(runUntil([&] { return link.image.collectiveStates[1].state == 1; }));
    EXPECT_FALSE(link.engine.linkBroken);

    // A jump of 33 in the module's numbers stops the link; the next handshake restarts it.
    module->set("skip_sequence", 33);
    module->report(2, 2, 1, 0);
    ASSERT_TRUE(runUntil([&] { return link.engine.linkBroken; }));
    EXPECT_TRUE(log.has("RX Telegrammfolge Fehler --> Set Quality Unsicher\r\n"));
    ASSERT_TRUE(runUntil([&] { return upAndVersions(); }));
}

}  // namespace
