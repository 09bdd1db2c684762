/*
 * Drives a DeviceLink through its receive parser and its transmit builder on a fake clock, with
 * the test playing the signalling module. Each cycle moves time on, runs the soft timers and asks
 * for one telegram; what leaves is compared byte by byte or answered with a crafted frame. Tests
 * that need traffic keep to the order the link demands: live telegram, live reply, configuration
 * read-out, then time synchronisation or a parameter write. From there they check acknowledges,
 * repeats, the break of the link and its return.
 */
#include <gtest/gtest.h>

#include <set>

#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/tests/link_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

class EngineTest : public ::testing::Test {
protected:
    FakeClock clock{1000000};
    RecordingLog log;
    TestTransfer transfer;
    // Built from clock and log, so it must stay declared below them: members are constructed in
    // declaration order.
    DeviceLink link{clock, log};
    uint8_t moduleSeq = 0;

    void SetUp() override { link.setTransferHooks(&transfer); }
    void feed(const Bytes& b) { link.parseReceivedBytes(b.data(), b.size()); }
    // One serial-loop cycle of 10 ms; the frame sent, if any.
    Bytes cycle() {
        // Time moves first and the timers run before the build, so the builder sees timers that
        // include these 10 ms.
        clock.advance(10);
        link.runSoftTimers();
        Bytes out(256);
        out.resize(link.buildNextTelegram(out.data()));
        return out;
    }
    // Cycles until a frame leaves (at most `limit` cycles).
    Bytes nextFrame(int limit = 10000) {
        // The default limit of 10000 cycles is 100 seconds of fake time. An empty result means
        // that nothing left in that span.
        for (int i = 0; i < limit; ++i) {
            Bytes f = cycle();
            if (!f.empty()) return f;
        }
        return {};
    }
    // Steps the module's number before returning it: the first call gives 1, and 254 is followed
    // by 1, so 0 and 255 do not occur.
    uint8_t seq() { return moduleSeq = moduleSeq >= 254 ? 1 : moduleSeq + 1; }
    // The acknowledge goes out unsequenced (255) and so uses up no module number; it names the
    // frame by that frame's own sequence byte.
    void ack(const Bytes& f) { feed(inFrame(255, f[telegram::kSequence], telegram::kTypeAck)); }
    void live(uint8_t counter) { feed(inFrame(255, 255, telegram::kTypeLive, {counter})); }
    void configuration() { feed(inFrame(seq(), 255, telegram::kTypeConfiguration, configPayload(0, 2, {0x0103}))); }
    // Live handshake, configuration and the three time synchronisations.
    void bringUp() {
        // A failed ASSERT in this helper only leaves the helper; the calling test runs on.
        live(7);
        Bytes reply = cycle();
        // Bytes 6 and 7 are copied from the reply itself, so this compares everything but the CRC,
        // which the next line checks.
        ASSERT_EQ(reply, (Bytes{0xE8, 8, 0xFF, 0xFF, 4, 7, reply[6], reply[7]}));
        EXPECT_TRUE(crcMatches(reply.data()));
        EXPECT_EQ(link.engine.linkState, kLinkLiveAnswered);
        configuration();
        EXPECT_EQ(link.engine.linkState, kLinkTimeSync);
        // Each synchronisation has to be acknowledged before the next one leaves; the third
        // acknowledge moves the link to its normal state.
        for (uint8_t count = 0; count < 3; ++count) {
            Bytes sync = nextFrame();
            ASSERT_EQ(sync.size(), 14u);
            EXPECT_EQ(sync[4], telegram::kTypeTimeSync);
            EXPECT_EQ(sync[5], count);
            ack(sync);
        }
        EXPECT_EQ(link.engine.linkState, kLinkNormal);
    }
};

TEST_F(EngineTest, FirstTelegramAfterStartIsNotTakenAsAcknowledged) {
    live(1);
    cycle();
    configuration();
    Bytes sync = nextFrame();
    ASSERT_EQ(sync.size(), 14u);
    EXPECT_EQ(sync[2], 0) << "the first sequenced telegram carries 0";
    EXPECT_EQ(sync[3], 1) << "it acknowledges the configuration read-out";
    // Unacknowledged, so the burst waits (repeat supervision starts after ~4 s).
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(cycle().empty()) << i;
    // This acknowledges number 0, which nextSequence skips. It must still count, so that the
    // second synchronisation follows with number 1.
    ack(sync);
    Bytes next = nextFrame();
    EXPECT_EQ(next[2], 1);
    EXPECT_EQ(next[5], 1);
}

TEST_F(EngineTest, WithoutConfigurationOnlyLiveRepliesAndAcknowledgesLeave) {
    // A command, a query and a write are all pending, so the test would see their types if the
    // link let them out too early.
    link.queueCommand(1, 2, 3);
    link.requestParameterQuery();
    link.write.writeSequenceFlags = kWriteImage;
    std::set<uint8_t> types;
    live(3);
    for (int i = 0; i < 2000; ++i) {
        if (i % 50 == 0) feed(inFrame(seq(), 255, telegram::kTypeReport, reportPayload(2, 0, i % 2, 0)));
        if (i == 1000) live(4);
        Bytes f = cycle();
        if (!f.empty()) types.insert(f[4]);
    }
    EXPECT_EQ(types, (std::set<uint8_t>{telegram::kTypeAck, telegram::kTypeLiveReply}));
    // The command is held back in the ring, not dropped.
    EXPECT_EQ(link.ring.size(), 1u);
}

TEST_F(EngineTest, AcknowledgeLeavesAfterTheDelay) {
    live(1);
    cycle();
    feed(inFrame(17, 255, telegram::kTypeReport, reportPayload(2, 0, 1, 0)));
    Bytes f = nextFrame();
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), (Bytes{0xE8, 0x07, 0xFF, 0x11, 0x00}));
    EXPECT_EQ(link.engine.lastAckSent, 17);
    EXPECT_TRUE(nextFrame(100).empty()) << "acknowledged once";
}

TEST_F(EngineTest, QueuedCommandsLeaveOnePerAcknowledge) {
    // Queued before the link is up: the ring has to keep them in order until the three time
    // synchronisations are through.
    for (uint8_t i = 0; i < 3; ++i) link.queueCommand(10 + i, i, 0x80 + i);
    bringUp();
    for (uint8_t i = 0; i < 3; ++i) {
        Bytes f = nextFrame();
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(Bytes(f.begin() + 4, f.begin() + 10), (Bytes{2, static_cast<uint8_t>(10 + i), 32, i, static_cast<uint8_t>(0x80 + i), 0}));
        EXPECT_TRUE(log.hasPrefix("TX:BEFEHLS-TELEGRAMM: "));
        EXPECT_TRUE(nextFrame(50).empty()) << "one outstanding at a time";
        ack(f);
    }
    EXPECT_TRUE(link.ring.empty());
    EXPECT_TRUE(log.has("BEFEHL 12; Art= 32; K= 2; V= 0X82\r\n"));
}

TEST_F(EngineTest, RepeatsThenBreak) {
    bringUp();
    link.queueCommand(5, 6, 7);
    Bytes sent = nextFrame();
    ASSERT_EQ(sent.size(), 12u);
    feed(inFrame(seq(), 255, telegram::kTypeReport, reportPayload(2, 0, 1, 0)));  // moves lastValidRx
    Bytes ackFrame = nextFrame();
    ASSERT_EQ(ackFrame.size(), 7u);
    // Six repeats follow, each 4 to 6.1 seconds after the frame before. Sequence number and
    // payload stay as first sent, but the acknowledge number is brought up to the report's, so the
    // CRC has to be computed again.
    for (unsigned r = 0; r < 6; ++r) {
        uint32_t before = clock.tickMs();
        Bytes again = nextFrame();
        ASSERT_EQ(again.size(), 12u) << r;
        EXPECT_GT(clock.tickMs() - before, 4000u);
        EXPECT_LT(clock.tickMs() - before, 6100u);
        EXPECT_EQ(again[2], sent[2]);
        EXPECT_EQ(again[3], moduleSeq) << "carries the newest acknowledge number";
        EXPECT_EQ(Bytes(again.begin() + 4, again.begin() + 10), Bytes(sent.begin() + 4, sent.begin() + 10));
        EXPECT_TRUE(crcMatches(again.data()));
        EXPECT_TRUE(log.has("TX:Warten auf REPEAT-TELEGRAMM -> Count: " + std::to_string(r) + "\r\n"));
    }
    EXPECT_EQ(link.faults.entries[kFaultLink].state, 0u);
    // The sixth repeat does not break the link by itself; the next cycle, 10 ms later, does.
    cycle();
    EXPECT_TRUE(log.has("TX:MAX Anzahl REPEAT-TELEGRAMM ereicht 6\n"));
    EXPECT_TRUE(log.has(" INTERNER_COM_FEHLER --> Set Quality Unsicher\r\n"));
    EXPECT_EQ(link.faults.entries[kFaultLink].state, 1u);
    EXPECT_EQ(link.image.channels[0].quality, 192);
    EXPECT_TRUE(link.engine.linkBroken);
    EXPECT_EQ(link.engine.linkState, kLinkStopped);
    EXPECT_FALSE(link.linkIsUp());
    EXPECT_TRUE(nextFrame(3000).empty()) << "a broken link sends nothing";

    // The next live telegram brings it back.
    live(8);
    // Recovery starts at the live handshake, not at the normal state, so a configuration read-out
    // is needed again before commands can leave.
    Bytes reply = cycle();
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(link.engine.linkState, kLinkLiveAnswered);
    EXPECT_EQ(link.faults.entries[kFaultLink].state, 0u);
}

TEST_F(EngineTest, UnacknowledgedTimeSyncIsResentWithAFreshTime) {
    live(1);
    cycle();
    configuration();
    Bytes first = nextFrame();
    ack(first);
    Bytes second = nextFrame();
    ASSERT_EQ(second[5], 1);
    Bytes resend = nextFrame();
    ASSERT_EQ(resend.size(), 14u);
    EXPECT_EQ(resend[2], second[2]);
    EXPECT_EQ(resend[5], 1);
    // Bytes 6..11 hold the time. A resent synchronisation is filled in anew, unlike a repeated
    // command, while its sequence number and burst count stay.
    EXPECT_NE(Bytes(resend.begin() + 6, resend.begin() + 12), Bytes(second.begin() + 6, second.begin() + 12));
    ack(resend);
    EXPECT_EQ(nextFrame()[5], 2);
}

TEST_F(EngineTest, TimeSyncBurstsRecur) {
    bringUp();
    uint32_t start = clock.tickMs();
    Bytes f = nextFrame();
    ASSERT_EQ(f[4], telegram::kTypeTimeSync);
    EXPECT_EQ(f[5], 0);
    uint32_t gap = clock.tickMs() - start;
    EXPECT_GT(gap, 6000u);
    EXPECT_LT(gap, 8100u);
}

TEST_F(EngineTest, ResetLinkWithoutLiveIsSupervised) {
    link.resetLink();
    // 3000 cycles are 30 seconds and must pass without the fault. The 200 cycles after them reach
    // 32 seconds, so the supervision time has to end between the two.
    for (int i = 0; i < 3000; ++i) EXPECT_TRUE(cycle().empty());
    EXPECT_FALSE(log.has("Set Fehlermeldung: 1; Zustand: 1\r\n"));
    for (int i = 0; i < 200; ++i) cycle();
    EXPECT_TRUE(log.has("Set Fehlermeldung: 1; Zustand: 1\r\n"));
    EXPECT_EQ(link.engine.linkState, kLinkStopped);
}

TEST_F(EngineTest, ParameterWriteSendsImageThenArchive) {
    // Set before the configuration read-out arrives, because that telegram decides between arming
    // the write and starting the time synchronisation.
    link.write.writeSequenceFlags = kWriteImage | kWriteArchive;
    live(1);
    cycle();
    configuration();
    EXPECT_EQ(link.engine.linkState, kLinkWriteArmed);
    std::vector<Bytes> headers;
    for (int i = 0; i < 5; ++i) {
        Bytes f = nextFrame();
        ASSERT_EQ(f.size(), 252u);
        EXPECT_EQ(f[4], 0x80);
        headers.push_back(Bytes(f.begin() + 6, f.begin() + 10));
        if (i == 2) {
            // Packet 2 starts at 480 and so has only 150 of the 630 bytes left. TestTransfer
            // writes just those, so the 90 zeros up to byte 249 must already be in the buffer it
            // is given.
            EXPECT_EQ(Bytes(f.begin() + 10, f.begin() + 160), Bytes(transfer.block.begin() + 480, transfer.block.end()));
            EXPECT_EQ(Bytes(f.begin() + 160, f.begin() + 250), Bytes(90, 0));
        }
        EXPECT_FALSE(link.parameterWriteDone());
        ack(f);
    }
    EXPECT_EQ(headers, (std::vector<Bytes>{{0, 1, 0, 3}, {0, 1, 1, 3}, {0, 1, 2, 3}, {0x80, 0x80, 0, 2}, {0x80, 0x80, 1, 2}}));
    EXPECT_EQ(link.engine.linkState, kLinkWriteSent);
    // The last acknowledge only reaches kLinkWriteSent; it takes one more cycle to report the
    // write as finished.
    cycle();
    EXPECT_TRUE(link.write.writeFinished);
    EXPECT_TRUE(link.parameterWriteDone());
    Bytes sync = nextFrame();
    EXPECT_EQ(sync[4], telegram::kTypeTimeSync);
}

TEST_F(EngineTest, LiveTelegramDuringAWriteRestartsItsPart) {
    link.write.writeSequenceFlags = kWriteImage;
    live(1);
    cycle();
    configuration();
    ack(nextFrame());
    Bytes second = nextFrame();
    EXPECT_EQ(second[8], 1);
    live(2);  // the second packet is never acknowledged
    ASSERT_EQ(cycle().size(), 8u);
    // Cutting the second packet had already moved writePacket to 2. The live telegram sets it back
    // to 0, so the first packet is sent again although it was acknowledged.
    EXPECT_EQ(link.write.writePacket, 0);
    configuration();
    Bytes restart = nextFrame();
    ASSERT_EQ(restart.size(), 252u);
    EXPECT_EQ(Bytes(restart.begin() + 6, restart.begin() + 10), (Bytes{0, 1, 0, 3}));
}

TEST_F(EngineTest, SoftTimers) {
    SoftTimers& t = link.engine.timers;
    t.ackDelayMs = 0;
    t.repeatSec = 0;
    // 990 ms after the start no whole second has been crossed, so the millisecond timer moves and
    // the second timer does not.
    clock.set(1000990);
    link.runSoftTimers();
    EXPECT_EQ(t.ackDelayMs, 990);
    EXPECT_EQ(t.repeatSec, 0);
    clock.advance(20);  // crosses a whole second once
    link.runSoftTimers();
    EXPECT_EQ(t.ackDelayMs, 1010);
    EXPECT_EQ(t.repeatSec, 1);
    // 16389 modulo 16384 is 5, so the millisecond timer goes from 1010 to 1015 only.
    clock.advance(16384 + 5);  // gaps are counted on 14 bits
    link.runSoftTimers();
    EXPECT_EQ(t.ackDelayMs, 1015);
    EXPECT_EQ(t.repeatSec, 2) << "one step per call, however long the gap";
    t.ackDelayMs = 32760;
    // 32760 + 10 = 32770 does not fit int16_t and becomes -32766; a negative timer is no longer
    // advanced.
    clock.advance(10);
    link.runSoftTimers();
    EXPECT_LT(t.ackDelayMs, 0) << "passing 32767 stops the timer";
    int16_t stopped = t.ackDelayMs;
    clock.advance(10);
    link.runSoftTimers();
    EXPECT_EQ(t.ackDelayMs, stopped);
    // This timer holds at its maximum: the second crossed below would otherwise wrap it to 0.
    t.timeSyncPeriodSec = 0xFFFF;
    clock.advance(1000);
    link.runSoftTimers();
    EXPECT_EQ(t.timeSyncPeriodSec, 0xFFFF);
}

// The sanitizer build checks the one outstanding telegram, so the fuzz
// target of the receive parser stops at a broken link state.
TEST_F(EngineTest, TheSanitizerBuildStopsAtABrokenLinkState) {
#if !defined(CHECK_INVARIANTS)
    GTEST_SKIP() << "invariants are checked in the sanitizer build";
#else
    bringUp();
    link.queueCommand(1, 2, 3);
    ASSERT_EQ(nextFrame()[telegram::kType], telegram::kTypeCommand);
    // The transmit buffer no longer holds the outstanding telegram.
    link.engine.txBuffer[telegram::kType] = telegram::kTypeAck;
    // EXPECT_DEATH runs the statement in a child process, so neither the link nor moduleSeq
    // changes in this one.
    EXPECT_DEATH(feed(inFrame(seq(), 255, telegram::kTypeAck)), "invariant broken");
#endif
}

}  // namespace
