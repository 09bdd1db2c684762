/*
 * Checks how DeviceLink turns raw received bytes into state, from frame acceptance up to the
 * evaluation of the telegram types. The tests build frames with inFrame, hand them to
 * parseReceivedBytes and then read the engine, image, journal, fault entries and log directly. No
 * test here calls buildNextTelegram, so states that depend on sending are set by hand. Sequence
 * numbers carry over from frame to frame within a test: a live telegram comes first, and the
 * frames after it must count up unless a gap or repeat is the point.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/frame_acceptance.h"
#include "devicelink/protocol/tests/link_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins frames and loose bytes into one buffer, so that a single parser call sees several frames
// back to back.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Sequence 255 is accepted in any link state, and the payload byte 7 is what the tests later find
// in liveCounter.
const Bytes kLive = inFrame(255, 255, telegram::kTypeLive, {7});

// The link is built from clock and log, so both must stay declared before it: members are
// initialised in declaration order. Each test gets a new link, with no sequence history from the
// one before.
class ParserTest : public ::testing::Test {
protected:
    FakeClock clock{100000};
    RecordingLog log;
    TestTransfer transfer;
    DeviceLink link{clock, log};

    void SetUp() override { link.setTransferHooks(&transfer); }
    void feed(const Bytes& b) { link.parseReceivedBytes(b.data(), b.size()); }
};

// Pins the limits of judgeFrame as a table of number, type, last valid number and broken flag.
// Numbers run from 1 to 254 and then start again at 1, so distances are not plain subtraction:
// after 250, number 1 is five ahead and 251 to 254 are missing. Up to 32 ahead counts as missing
// telegrams, 33 ahead as a sequence error.
TEST(FrameAcceptance, Rule) {
    using V = FrameVerdict;
    const struct {
        uint8_t s, type, lastValid;
        bool broken;
        FrameVerdict verdict;
    } cases[] = {
        {255, 0, 10, false, V::kAccepted},    // unsequenced
        {77, 4, 10, true, V::kAccepted},      // live, even on a broken link
        {5, 1, 255, false, V::kAccepted},     // any number after a live telegram
        {11, 1, 10, false, V::kAccepted},     // the successor
        {1, 1, 254, false, V::kAccepted},     // 254 is followed by 1
        {11, 1, 10, true, V::kWaitingForLive},
        {255, 1, 10, true, V::kAccepted},
        {10, 1, 10, false, V::kRepeat},       // the same again
        {3, 1, 10, false, V::kRepeat},
        {12, 1, 10, false, V::kMissing},      // one missing
        {42, 1, 10, false, V::kMissing},      // 32 ahead
        {43, 1, 10, false, V::kSequenceError},  // 33 ahead
        {50, 1, 83, false, V::kSequenceError},  // 33 behind
        {6, 1, 226, false, V::kSequenceError},  // 220 behind
        {5, 1, 226, false, V::kRepeat},         // 221 behind
        {1, 1, 250, false, V::kMissing},        // 251..254 missing across the wrap
    };
    // The streamed text names the failing row by its numbers, since the loop gives every row the
    // same source line.
    for (const auto& c : cases)
        EXPECT_EQ(judgeFrame(c.s, c.type, c.lastValid, c.broken), c.verdict)
            << int(c.s) << " after " << int(c.lastValid) << (c.broken ? " broken" : "");
}

// Cuts one stream of two frames at each byte position, including 0 and the full size, where one of
// the two calls brings no bytes. The parser has to keep a partial frame between calls without
// reporting a CRC error for it.
TEST_F(ParserTest, FrameSplitAtEveryPositionIsEvaluatedOnce) {
    const Bytes stream = cat({kLive, inFrame(1, 255, telegram::kTypeReport, reportPayload(2, 0, 1, 0))});
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        // A new link and log for each split keep the counts absolute: a journal index of 1 means
        // the report was evaluated exactly once for this split.
        RecordingLog splitLog;
        DeviceLink l(clock, splitLog);
        l.parseReceivedBytes(stream.data(), split);
        l.parseReceivedBytes(stream.data() + split, stream.size() - split);
        EXPECT_EQ(l.engine.liveCounter, 7) << split;
        EXPECT_EQ(l.engine.lastValidRxSequence, 1) << split;
        EXPECT_EQ(l.image.collectiveStates[0].state, 1) << split;
        EXPECT_EQ(l.journal.writeIndex, 1) << split;
        EXPECT_FALSE(splitLog.has("RX: CRC is not valid!\r\n")) << split;
    }
}

// One buffer mixes stray bytes, four unusable frames and two valid ones. After a rejected frame
// the search for the start byte 0x68 has to go on inside the bytes that frame claimed, otherwise
// the live telegram within them would be lost.
TEST_F(ParserTest, ResynchronisesAfterGarbageAndBadFrames) {
    Bytes report = inFrame(1, 255, telegram::kTypeReport, reportPayload(2, 1, 1, 0));
    Bytes badCrc = kLive;
    // Inverting the last byte is enough to make the CRC check fail while start byte and length
    // stay plausible.
    badCrc.back() ^= 0xFF;
    // A bad frame whose claimed length swallows the start of a valid one.
    Bytes swallowing = cat({{0x68, 12, 1, 2, 3}, kLive});
    Bytes shortLength = {0x68, 3, 0, 0, 0};
    feed(cat({{0x00, 0x17, 0xE8, 0xFF}, badCrc, shortLength, {0x68, 0x00, 9, 9, 9}, swallowing, report}));
    // One message for each unusable frame: the inverted CRC, the length 3, the length 0 and the
    // length 12 that runs into the live telegram. The four leading bytes hold no 0x68 and add
    // none.
    EXPECT_EQ(log.count("RX: CRC is not valid!\r\n"), 4u);
    EXPECT_EQ(link.engine.liveCounter, 7) << "the live telegram inside the bad frame was found";
    EXPECT_EQ(link.image.collectiveStates[1].state, 1);
    // Nothing may stay buffered after the last complete frame, or the next call would start in the
    // middle of old data.
    EXPECT_EQ(link.rx.count, 0u);
}

// A repeat carries a number already seen, so its report must not reach the journal again. It is
// still acknowledged, and its acknowledge number is taken over.
TEST_F(ParserTest, RepeatIsAcknowledgedButNotEvaluatedAgain) {
    feed(kLive);
    Bytes first = inFrame(1, 255, telegram::kTypeReport, reportPayload(2, 0, 1, 0));
    feed(first);
    ASSERT_EQ(link.journal.writeIndex, 1);
    // Cleared by hand so that the check further down proves the repeat itself requested a new
    // acknowledge.
    link.engine.ackPending = false;
    // Same number 1 and same report, but acknowledge number 42 instead of 255, which shows that
    // the header of a repeat is still used.
    feed(inFrame(1, 42, telegram::kTypeReport, reportPayload(2, 0, 1, 0)));
    EXPECT_TRUE(log.has("RX is repeated\r\n"));
    EXPECT_EQ(link.journal.writeIndex, 1) << "evaluated once";
    EXPECT_TRUE(link.engine.ackPending);
    EXPECT_EQ(link.engine.lastAckReceived, 42);
    EXPECT_TRUE(log.has("Quittierungszaehler:\r com zu rvl 42; rvl zu com: aktuel 1; last valid 1, last quitt send rvl zu com 255 \r\n"));
}

// Walks through the three refusals in turn: missing telegram, sequence error, waiting for a live
// telegram. The order matters, because each step relies on lastValidRxSequence still being 1 and
// on the link state the step before left behind.
TEST_F(ParserTest, GapsInTheSequence) {
    feed(kLive);
    feed(inFrame(1, 255, telegram::kTypeAck));
    feed(inFrame(3, 9, telegram::kTypeAck));  // one missing
    EXPECT_TRUE(log.has("RX --> fehlende Telegramme --> Wiederholung von RVLP erforderlich\r\n"));
    EXPECT_EQ(link.engine.lastValidRxSequence, 1);
    EXPECT_EQ(link.engine.lastAckReceived, 255) << "not taken over";
    EXPECT_EQ(link.engine.linkState, kLinkStopped) << "a live telegram restarts only a stopped or broken link";

    // The refused frame 3 did not move the last valid number, so 34 is measured from 1: 34 - 1 =
    // 33, one more than the 32 still treated as missing.
    feed(inFrame(34, 255, telegram::kTypeAck));  // 33 ahead
    EXPECT_TRUE(log.has("RX Telegrammfolge Fehler --> Set Quality Unsicher\r\n"));
    EXPECT_EQ(link.engine.linkState, kLinkStopped);
    EXPECT_TRUE(link.engine.linkBroken);
    EXPECT_EQ(link.engine.repeatCount, kRepeatsStopped);
    EXPECT_EQ(link.faults.entries[kFaultLink].state, 1u);
    // The stop also reaches the process image: its items are set to quality 192, the uncertain
    // quality named in the log message.
    EXPECT_EQ(link.image.collective[0].quality, 192);

    // Number 2 would be the successor of 1, but on a broken link the sequence no longer counts;
    // only a live telegram or number 255 gets through.
    feed(inFrame(2, 255, telegram::kTypeAck));
    EXPECT_TRUE(log.has("RX --> wartet auf LIVE-TELEGRAMM!\r\n"));
    feed(kLive);
    EXPECT_FALSE(link.engine.linkBroken);
    EXPECT_EQ(link.engine.linkState, kLinkLiveReceived);
    EXPECT_EQ(link.engine.repeatCount, 0);
}

// Fixes the limit from both sides: after 63 unusable frames in a row the link still stands, the
// 64th stops it and raises the link fault.
TEST_F(ParserTest, SixtyFourUnusableFramesStopTheLink) {
    Bytes bad = kLive;
    bad.back() ^= 0xFF;
    for (int i = 0; i < 63; ++i) feed(bad);
    EXPECT_FALSE(link.engine.linkBroken);
    feed(bad);
    EXPECT_TRUE(log.has("RX Max Telegrammfolge Fehler --> Set Quality Unsicher\r\n"));
    EXPECT_TRUE(link.engine.linkBroken);
    EXPECT_EQ(link.engine.linkState, kLinkStopped);
    EXPECT_EQ(link.faults.entries[kFaultLink].state, 1u);
}

// Sends one report after another through the same link, so the journal index is a running total:
// each expected value depends on all reports before it. Inserting a report in the middle shifts
// the later numbers.
TEST_F(ParserTest, Reports) {
    feed(kLive);
    uint8_t seq = 1;
    // Counts the sequence number up on each call, so that no report is dropped as a repeat, even
    // when its content is identical. The trailing 70 and 250 are the seconds and milliseconds seen
    // in the log.
    auto report = [&](uint8_t kind, uint8_t item, uint16_t v, uint16_t q, uint8_t cause = 0) {
        feed(inFrame(seq++, 255, telegram::kTypeReport, reportPayload(kind, item, v, q, cause, 70, 250)));
    };

    // Item 192 is outside the channel range: the report is logged and its number consumed, but
    // nothing is written to the journal.
    report(1, 192, 1, 0);
    EXPECT_TRUE(log.has("RX:MELDUNG_EINGANG: 192; V= 0X01; Q= 000000; --> Kanal ungueltig\r\n"));
    EXPECT_EQ(link.journal.writeIndex, 0);

    // Channel 3: undelayed input and memory come, quality becomes 0.
    report(1, 3, 0x0009, 0);
    EXPECT_TRUE(log.has("RX:MELDUNG_EINGANG: 3; V= 0X09; Q= 000000; 70 (s); 250 (ms)\r\n"));
    EXPECT_TRUE(log.has("    Meldung Eingang unverzoegert  --> kommt\r\n"));
    EXPECT_TRUE(log.has("    Meldung Speicher    --> kommt\r\n"));
    EXPECT_TRUE(log.has("  Quality: 0\r\n"));
    // A reference into the image, not a copy, so the checks after later reports see the updated
    // values.
    const auto& ch = link.image.channelStates[3];
    // 0x0009 has bits 0 and 3 set: bit 0 is the undelayed input, bit 3 the memory. The delayed
    // report stays 0, yet its quality is updated along with the others.
    EXPECT_EQ(ch[kUndelayedInput].state, 1);
    EXPECT_EQ(ch[kDelayedReport].state, 0);
    EXPECT_EQ(ch[kMemory].state, 1);
    EXPECT_EQ(ch[kDelayedReport].quality, 0u);
    EXPECT_EQ(ch[kCurrentValue].state, 9);
    EXPECT_EQ(link.journal.writeIndex, 1);

    // The same channel report again is no change; a collective report is (reports all bits).
    report(1, 3, 0x0009, 0);
    EXPECT_EQ(link.journal.writeIndex, 1);
    report(2, 2, 1, 0);
    report(2, 2, 1, 0);
    EXPECT_EQ(link.journal.writeIndex, 3);
    EXPECT_EQ(link.image.collectiveStates[2].state, 1);
    // Cause 1 makes a channel report count as well.
    report(1, 3, 0x0009, 0, 1);
    EXPECT_EQ(link.journal.writeIndex, 4);

    // Inputs go.
    report(1, 3, 0x0001, 0);
    EXPECT_TRUE(log.has("    Meldung Speicher    geht -->\r\n"));
    EXPECT_EQ(ch[kMemory].state, 0);

    // A button report is a pulse.
    report(8, 4, 1, 0);
    EXPECT_EQ(link.image.buttons[4].value, 1);
    EXPECT_EQ(link.image.buttonStates[4].state, 0);

    // Module state: only the value word.
    report(6, 250, 0x4321, 0);
    EXPECT_EQ(link.image.moduleState, 0x4321);

    // An unknown kind is accepted and ignored.
    report(3, 0, 1, 0);
    // Compares with seq - 1 because the lambda has already counted on; the unknown kind must use
    // up its number, or the next report would look like one after a gap.
    EXPECT_EQ(link.engine.lastValidRxSequence, seq - 1);
}

// Kind 64 carries a fault code as item and comes or goes as value. Code 0x42 is logged in decimal
// as 66, and cascadeErrorActive follows its value in both directions.
TEST_F(ParserTest, DeviceFaultReports) {
    feed(kLive);
    feed(inFrame(1, 255, telegram::kTypeReport, reportPayload(64, 0x13, 1, 0)));
    EXPECT_EQ(link.faults.entries[kFaultReportOverflow].state, 1u);
    EXPECT_TRUE(log.has(" RVL_MELDUNGS_OVERFLOW --> Set Quality Unsicher\r\n"));
    EXPECT_EQ(link.image.relays[100].quality, 192);
    EXPECT_TRUE(link.engine.qualityForced);

    EXPECT_FALSE(link.cascadeErrorActive());
    feed(inFrame(2, 255, telegram::kTypeReport, reportPayload(64, 0x42, 1, 0)));
    EXPECT_TRUE(log.has("Fehler: ERWEITERUNG_ADRESSE_MEHRFACH_BLK; Blickcode: 66\r\n"));
    EXPECT_TRUE(link.cascadeErrorActive());
    EXPECT_EQ(link.image.faults[0x42].value, 1);
    feed(inFrame(3, 255, telegram::kTypeReport, reportPayload(64, 0x42, 0, 0)));
    EXPECT_FALSE(link.cascadeErrorActive());
    // A code without an entry only updates its image item.
    feed(inFrame(4, 255, telegram::kTypeReport, reportPayload(64, 0x30, 1, 0)));
    EXPECT_EQ(link.image.faults[0x30].value, 1);
    EXPECT_EQ(link.journal.writeIndex, 0) << "fault reports reuse the journal entry";
}

// Feeds a long and then a short configuration telegram to the same link, to show which fields are
// replaced and which survive.
TEST_F(ParserTest, ConfigurationReadOut) {
    feed(kLive);
    // The live telegram alone leaves the state at kLinkLiveReceived; the answer that would move it
    // on is never sent here.
    link.engine.linkState = kLinkLiveAnswered;
    // Format 5, long form: everything is carried.
    Bytes p = configPayload(0x0002, 5, {0x0103, 0x0083, 0, 0});
    // Multi-byte values arrive low byte first: 0x21, 0x43 becomes the CRC word 0x4321, and the
    // last four bytes become 0x12345678.
    p.insert(p.end(), {0x11, 1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40, 0x21, 0x43, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12});
    feed(inFrame(1, 255, telegram::kTypeConfiguration, p));
    const ModuleConfigRecord& r = link.moduleConfig;
    EXPECT_EQ(r.type, 0x85);
    EXPECT_TRUE(r.largeBlocks());
    EXPECT_EQ(r.option, 0x11);
    EXPECT_EQ(r.highFlags[3], 0x40);
    EXPECT_EQ(r.crcWords[0], 0x4321);
    EXPECT_EQ(r.extra, 0x12345678u);
    // Only two of the four device words are not zero, which gives two stations, the mask 0x3 and
    // 96 channels.
    EXPECT_EQ(link.presentStations, 2);
    EXPECT_EQ(link.presentStationMask, 0x3);
    EXPECT_EQ(link.image.channelCount, 96);
    EXPECT_TRUE(link.engine.configurationSeen);
    EXPECT_EQ(link.engine.linkState, kLinkTimeSync);
    EXPECT_TRUE(log.has("KONFIGURATION_AUSLESE_TELEGRAMM: Konfigurationstyp:    2 (hex)\r\n"));
    EXPECT_TRUE(log.has(" Device 1:   83 (hex)\r\n"));
    auto bytes = r.reply(0);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes[0], 0);
    // The reply is low byte first too: 0x03 is the low byte of device word 0x0103, and 0x78 at
    // index 32 is that of the extra value.
    EXPECT_EQ(bytes[6], 0x03);
    EXPECT_EQ(bytes[32], 0x78);

    // The short form leaves what it does not carry; with a write armed the state goes to 3.
    link.engine.linkState = kLinkLiveAnswered;
    link.write.writeSequenceFlags = kWriteImage;
    feed(inFrame(2, 255, telegram::kTypeConfiguration, configPayload(0, 2, {0x0103})));
    EXPECT_EQ(r.format, 2);
    EXPECT_EQ(r.option, 0x11);
    EXPECT_EQ(r.extra, 0x12345678u);
    EXPECT_EQ(link.presentStations, 1);
    EXPECT_EQ(link.engine.linkState, kLinkWriteArmed);
    EXPECT_EQ(r.reply(0).size(), 22u);
    // With true as second argument the reply has the long 44 bytes even though the stored format 2
    // otherwise gives 22.
    EXPECT_EQ(r.reply(0, true).size(), 44u);
}

// Runs a whole station read-out in both block sizes. At 8 bytes a packet, 630 bytes need 79
// packets and 1106 need 139, so the last packet is only partly used: 6 of its bytes in the short
// form, 2 in the long one.
TEST_F(ParserTest, StationReadOutCompletes) {
    const struct {
        uint16_t configType;
        uint16_t packets;
        std::size_t size;
    } forms[] = {{0, 79, 630}, {2, 139, 1106}};
    for (const auto& form : forms) {
        RecordingLog l;
        DeviceLink dl(clock, l);
        dl.parseReceivedBytes(kLive.data(), kLive.size());
        // A single device word makes station 0 the only one present, so finishing it also finishes
        // the read-out of all stations.
        Bytes cfg = inFrame(1, 255, telegram::kTypeConfiguration, configPayload(form.configType, 2, {1}));
        dl.parseReceivedBytes(cfg.data(), cfg.size());
        dl.readOutCounter = 1;  // the archive part came first
        uint8_t seq = 2;
        for (uint16_t p = 0; p < form.packets; ++p) {
            if (p == 5) {  // out of sequence: dropped
                // The frame number is the correct successor, so the link layer accepts it; only
                // the packet number 9, where 5 is due, is wrong. The real packet 5 follows and
                // must still fit.
                Bytes skip = inFrame(seq++, 255, telegram::kTypeReadOut, {0, 9, 0, static_cast<uint8_t>(form.packets), 0, 1, 1, 1, 1, 1, 1, 1, 1});
                dl.parseReceivedBytes(skip.data(), skip.size());
            }
            Bytes payload{0, static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(form.packets),
                          static_cast<uint8_t>(form.packets >> 8)};
            for (int i = 0; i < 8; ++i) payload.push_back(static_cast<uint8_t>(p * 8 + i));
            Bytes f = inFrame(seq, 255, telegram::kTypeReadOut, payload);
            seq = seq == 254 ? 1 : seq + 1;
            dl.parseReceivedBytes(f.data(), f.size());
            if (p + 1 < form.packets) {
                EXPECT_EQ(dl.readOutCounter, 1u) << p;
            }
        }
        EXPECT_TRUE(l.has("PARAMETER AUSLESEN: Fehler falsche Sequenz!\n"));
        EXPECT_TRUE(l.has("PARAMETER AUSLESEN Station: 0 Fertg.\n"));
        EXPECT_TRUE(l.has("PARAMETER AUSLESEN alle Vorhandenen Station Fertg.\n"));
        EXPECT_EQ(dl.readOutCounter, 2u + kReadOutAllStations);
        EXPECT_TRUE(dl.engine.readOutSeen);
        for (std::size_t i = 0; i < form.size; ++i) ASSERT_EQ(dl.readOutImage[i], static_cast<uint8_t>(i)) << i;
        // The surplus bytes of the last packet must be cut off, since they would land behind the
        // block.
        EXPECT_EQ(dl.readOutImage[form.size], 0) << "nothing behind the block";
    }
}

TEST_F(ParserTest, ReadOutPacketBeyondTheBlockIsDropped) {
    // Station 3 in the 1106-byte form up to packet 100, then the form changes
    // to 630 bytes: packet 101 lies behind the last one and is not stored.
    feed(kLive);
    feed(inFrame(1, 255, telegram::kTypeConfiguration, configPayload(2, 2, {1, 1, 1, 1})));
    uint8_t seq = 2;
    for (uint16_t p = 0; p <= 100; ++p)
        feed(inFrame(seq++, 255, telegram::kTypeReadOut, {3, static_cast<uint8_t>(p), 0, 139, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
    feed(inFrame(seq++, 255, telegram::kTypeConfiguration, configPayload(0, 2, {1, 1, 1, 1})));
    feed(inFrame(seq++, 255, telegram::kTypeReadOut, {3, 101, 0, 139, 0, 2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_TRUE(log.has("PARAMETER AUSLESEN: Fehler falsche Sequenz!\n"));
    // Stations lie 1106 bytes apart in the image. Packet 101 would start at 3 * 1106 + 808 = 4126
    // and leave a 2 there.
    EXPECT_EQ(link.readOutImage[3 * 1106 + 101 * 8], 0);
    EXPECT_EQ(link.readOutCounter, 0u);
}

// Station number 128 marks archive packets. L counts 8 more than the archive bytes, so 24 means 16
// bytes, two packets after packet 0.
TEST_F(ParserTest, ACompleteArchiveEndsTheArchivePartAndParsingGoesOn) {
    feed(kLive);
    // L = 24: 16 archive bytes in packets 1 and 2, announced count 4.
    feed(inFrame(1, 255, telegram::kTypeReadOut, {128, 0, 0, 4, 0, 24, 0, 0, 0, 0, 0, 0, 0}));
    feed(inFrame(2, 255, telegram::kTypeReadOut, {128, 1, 0, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(transfer.archiveCalls.size(), 2u);
    // The transfer hook receives the payload without its leading station byte.
    EXPECT_EQ(transfer.archiveCalls[1], (Bytes{1, 0, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(link.readOutCounter, 0u);
    // A marker left in the image: the end of the archive part has to clear it before station data
    // arrives.
    link.readOutImage[3] = 9;
    // The import waits for the whole read-out (its command's), not the parser.
    feed(cat({inFrame(3, 255, telegram::kTypeReadOut, {128, 2, 0, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8}),
              inFrame(4, 255, telegram::kTypeReport, reportPayload(2, 0, 1, 0))}));
    EXPECT_EQ(link.engine.lastValidRxSequence, 4);
    EXPECT_EQ(link.readOutCounter, 1u);
    EXPECT_EQ(link.readOutImage[3], 0);
    EXPECT_EQ(link.image.collectiveStates[0].state, 1);
    EXPECT_EQ(log.count("PARAMETER_AUSLESE_TELEGRAMM: Station: 128;\n"), 3u);

    // An empty archive ends the archive part at once.
    link.readOutCounter = 0;
    feed(inFrame(5, 255, telegram::kTypeReadOut, {128, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(link.readOutCounter, 1u);
}

// Two stations are configured, so versions of modules 0 and 1 complete the set. A repeated report
// and one for module 7 must change neither the count nor the mask.
TEST_F(ParserTest, VersionsAndBuildDates) {
    struct Diagnostics : DiagnosticsHooks {
        std::vector<std::pair<std::string, unsigned>> versions;
        std::vector<std::pair<uint32_t, unsigned>> dates;
        bool writeModuleVersion(const std::string& t, unsigned m) override {
            versions.emplace_back(t, m);
            return true;
        }
        void writeBuildDate(uint32_t d, unsigned m) override { dates.emplace_back(d, m); }
    } diagnostics;
    link.setDiagnosticsHooks(&diagnostics);
    feed(kLive);
    feed(inFrame(1, 255, telegram::kTypeConfiguration, configPayload(0, 2, {1, 1})));
    auto version = [&](uint8_t seq, uint8_t module) {
        // The bytes 6 and 2 are printed with three digits each and packed into the word 0x0602;
        // the letter closes the text.
        feed(inFrame(seq, 255, telegram::kTypeVersion, {'R', 'V', 'L', '-', 'B', 'A', 'S', 'E', 6, 2, 'g', module}));
    };
    version(2, 0);
    EXPECT_EQ(link.moduleVersions[0].text, "RVL-BASE.006.002g");
    EXPECT_EQ(link.moduleVersions[0].word, 0x0602);
    EXPECT_TRUE(log.has("RX:SOFTWARE_RVL 0: RVL-BASE.006.002g\r\n"));
    EXPECT_EQ(link.versionCount, 1u);
    version(3, 0);  // reported again: no second file entry
    EXPECT_EQ(diagnostics.versions.size(), 1u);
    version(4, 7);  // no such module
    version(5, 1);
    EXPECT_EQ(link.versionCount, 2u | kVersionsComplete);
    EXPECT_EQ(link.versionReportedMask, 0x3);
    feed(inFrame(6, 255, telegram::kTypeBuildDate, {1, 0x10, 0x20, 0x30, 0x40}));
    ASSERT_EQ(diagnostics.dates.size(), 1u);
    EXPECT_EQ(diagnostics.dates[0], std::make_pair(0x40302010u, 1u));
    // The hooks object is local and dies before the fixture's link, so the pointer must be taken
    // out again.
    link.setDiagnosticsHooks(nullptr);
}

}  // namespace
