/*
 * Checks the state a DeviceLink keeps about the module: the process image, the fault table, the
 * command ring and the dump made from them. The tests call the link directly instead of feeding
 * telegrams, then read its public members. One fault message can reach several places, namely the
 * fault entry, its image slot, the collective entry 0, the log and a blink code in the ring, and
 * the fault tests follow it through them. The last test reads the dump back as 16-bit words.
 */
#include <gtest/gtest.h>

#include "devicelink/protocol/device_link.h"
#include "devicelink/protocol/tests/link_test_support.h"

namespace {

class ProcessImageTest : public ::testing::Test {
protected:
    // 5000 ms is why the start stamps read 5 seconds.
    FakeClock clock{5000};
    RecordingLog log;
    DeviceLink link{clock, log};

    // Takes a word index, not a byte offset; the dump is low byte first.
    uint16_t word(const std::vector<uint8_t>& dump, std::size_t i) {
        return static_cast<uint16_t>(dump[2 * i] | (dump[2 * i + 1] << 8));
    }
};

TEST_F(ProcessImageTest, StartValues) {
    const ProcessImage& im = link.image;
    for (std::size_t k = 0; k < ProcessImage::kChannels; ++k) {
        EXPECT_EQ(im.channels[k].quality, 192);
        EXPECT_EQ(im.channelStates[k][kCurrentValue].state, 0x0C00);
        EXPECT_EQ(im.channelStates[k][kMemory].quality, 192u);
        EXPECT_EQ(im.relayStates[k].quality, 192u);
    }
    EXPECT_EQ(im.collective[0].reportAll, 1);
    EXPECT_EQ(im.functionInputs[0].reportAll, 0);
    EXPECT_EQ(im.lampTest[0].reportAll, 0);
    EXPECT_EQ(im.lampTest[1].reportAll, 1);
    EXPECT_EQ(im.lampTest[9].reportAll, 0);
    EXPECT_EQ(im.buttons[3].quality, 0);
    EXPECT_EQ(im.buttonStates[3].quality, 0u);
    EXPECT_EQ(im.faultSlots[17].quality, 0u);
    EXPECT_EQ(im.channelStates[0][0].stamp.seconds, 5u);
    // Entry numbers and image slots are separate numberings: entry 1 uses slot 18 and entry 13
    // slot 17.
    EXPECT_EQ(link.faults.entries[1].imageSlot, 18);
    // A code without an entry gives kNone, which callers must check before using the result as an
    // index.
    EXPECT_EQ(FaultTable::entryOfFaultCode(0x33), 7);
    EXPECT_EQ(FaultTable::entryOfFaultCode(0x16), FaultTable::kNone);
}

TEST_F(ProcessImageTest, GroupedFaultsDriveTheCollectiveEntry) {
    // Entry 13 belongs to the group behind entry 0, so one call changes two entries, two slots and
    // logs twice.
    link.setFaultMessage(13, 1);
    EXPECT_EQ(link.faults.entries[0].state, 1u);
    EXPECT_EQ(link.image.faultSlots[17].state, 1);
    EXPECT_EQ(link.image.faultSlots[0].state, 1);
    EXPECT_TRUE(log.has("Set Fehlermeldung: 13; Zustand: 1\r\n"));
    EXPECT_TRUE(log.has("Set Fehlermeldung: 0; Zustand: 1\r\n"));

    // Entry 0 may clear only when the last active entry of its group does, so 13 goes first while
    // 14 is still set.
    link.setFaultMessage(14, 1);
    link.setFaultMessage(13, 0);
    EXPECT_EQ(link.faults.entries[0].state, 1u) << "entry 14 is still active";
    link.setFaultMessage(14, 0);
    EXPECT_EQ(link.faults.entries[0].state, 0u);
    EXPECT_EQ(link.image.faultSlots[0].state, 0);

    // The same state again changes nothing and logs nothing.
    std::size_t lines = log.lines.size();
    link.setFaultMessage(14, 0);
    EXPECT_EQ(log.lines.size(), lines);
    EXPECT_TRUE(link.ring.empty()) << "entries without the relay or blink flag queue no blink code";
}

TEST_F(ProcessImageTest, RelayEntriesQueueBlinkCodes) {
    // From the parser's side (no blink update) a relay change rebuilds the blink code.
    link.setFaultMessage(5, 1);
    ASSERT_EQ(link.ring.size(), 1u);
    CommandEntry c = link.ring.oldest();
    EXPECT_EQ(c.code, 0xC0);
    EXPECT_EQ(c.kind, 32);
    // 49 is 0x31, the number that the log line below prints in hexadecimal.
    EXPECT_EQ(c.k, 49);
    EXPECT_EQ(c.v, 0x0101);
    EXPECT_TRUE(log.has("Set Blinkcode bei Init RVL: 31; Erro Relais: 1\r\n"));
    link.ring.dropOldest();

    // With blink updates the first blinking entry of the list decides.
    link.setFaultMessage(6, 1, 1, 1);
    EXPECT_TRUE(link.ring.empty()) << "entry 5 blinks before entry 6";
    // Clearing entry 5 makes entry 6 the first one blinking, so its code, K = 50, is queued now
    // although entry 6 itself did not change.
    link.setFaultMessage(5, 0, 1, 1);
    ASSERT_EQ(link.ring.size(), 1u);
    EXPECT_EQ(link.ring.oldest().k, 50);
    EXPECT_EQ(link.ring.oldest().v, 0x0101);
    link.ring.dropOldest();
    // With no blinking entry left a code is still queued, with K and V both 0, and the fault relay
    // drops.
    link.setFaultMessage(6, 0, 1, 1);
    ASSERT_EQ(link.ring.size(), 1u);
    EXPECT_EQ(link.ring.oldest().k, 0);
    EXPECT_EQ(link.ring.oldest().v, 0x0000);
    EXPECT_EQ(link.faults.faultRelay, 0);
}

TEST_F(ProcessImageTest, CommandRingDropsTheOldestWhenFull) {
    // Empty means equal indexes, so the ring holds 1023 entries.
    for (int i = 0; i < 1023; ++i) link.queueCommand(static_cast<uint8_t>(i), 1, static_cast<uint8_t>(i));
    EXPECT_EQ(link.ring.size(), 1023u);
    EXPECT_FALSE(link.ring.overflow);
    EXPECT_EQ(link.ring.oldest().code, 0);
    // The 1024th entry: it is stored at the cost of the oldest, so the size stays at 1023 and only
    // the flag tells of the loss.
    link.queueCommand(0xEE, 2, 3);
    EXPECT_TRUE(link.ring.overflow);
    EXPECT_EQ(link.ring.size(), 1023u);
    EXPECT_EQ(link.ring.oldest().code, 1) << "the oldest entry was dropped";
    EXPECT_FALSE(log.has("TX:Befehls-Buffer-Overflow\r\n")) << "only the blink-code writers log it";
    link.queueBlinkCode(3, 0);
    EXPECT_TRUE(log.has("TX:Befehls-Buffer-Overflow\r\n"));
}

TEST_F(ProcessImageTest, RebuiltTimeStamps) {
    const struct {
        uint32_t hostSeconds;
        uint16_t reportSeconds;
        uint32_t expected;
    } cases[] = {
        {65541, 65520, 65520},                   // host just wrapped: previous period
        {0x2F000, 5, 0x30005},                   // report just wrapped: next period
        {0x21234, 0x1200, 0x21200},              // same period
        {0x20FFF, 0xF000, 0x1F000},
    };
    // A report carries only the low 16 bits of the seconds. In the first row the host is at
    // 0x10005 and the report says 0xFFF0; 0x1FFF0 would lie 65515 seconds ahead, so the period
    // before is taken, giving 0xFFF0 = 65520.
    for (const auto& c : cases)
        EXPECT_EQ(rebuildTimeStamp(c.hostSeconds * 1000, c.reportSeconds, 0).seconds, c.expected) << c.hostSeconds;
    TimeStamp t = rebuildTimeStamp(0, 0, 500);
    EXPECT_EQ(t.milliseconds, 500u);
    // 4294967 is 2^32 / 1000 cut to a whole number, so this is the millisecond part as a binary
    // fraction. 500 gives 0x7FFFFF6C; clearing bits 5..7 and setting bits 0..4 makes it
    // 0x7FFFFF1F.
    EXPECT_EQ(t.fraction, ((500u * 4294967u) & ~0xE0u) | 0x1Fu);
}

TEST_F(ProcessImageTest, QualityAllLeavesButtonsAndFaultSlots) {
    link.image.channelStates[4][kCurrentValue].state = 0x0305;
    link.image.buttonStates[0].quality = 0;
    link.setQualityAll(7);
    EXPECT_TRUE(link.engine.qualityForced);
    // The low byte 05 survives and 03 above it becomes 0C, the same as at the start; the 7 shows
    // up in the separate quality fields.
    EXPECT_EQ(link.image.channelStates[4][kCurrentValue].state, 0x0C05);
    EXPECT_EQ(link.image.channelStates[4][kUndelayedInput].quality, 7u);
    EXPECT_EQ(link.image.hornStates[1].quality, 7u);
    EXPECT_EQ(link.image.lampTest[9].quality, 7);
    EXPECT_EQ(link.image.buttonStates[0].quality, 0u);
    EXPECT_EQ(link.image.faultSlots[0].quality, 0u);
}

TEST_F(ProcessImageTest, InputDataDumpLayout) {
    // Before any configuration read-out: no channels and no relays.
    std::vector<uint8_t> dump = link.dumpProcessImage();
    // One leading word with the total, then three words for each entry: 1 + 3 * 57 = 172 words, or
    // 344 bytes.
    const std::size_t before = 1 + 3 * (3 + 2 + 48 + 1 + 1 + 1 + 1);
    ASSERT_EQ(dump.size(), 2 * before);
    EXPECT_EQ(word(dump, 0), before);
    // An entry is its item in the high byte with its kind in the low byte, then state, then
    // quality.
    EXPECT_EQ(word(dump, 1), (1 << 8) | 2);   // collective report 1
    EXPECT_EQ(word(dump, 3), 192);

    link.image.channelCount = 48;
    link.image.channelStates[0][kCurrentValue].state = 0x0C01;
    link.image.moduleState = 0x1234;
    link.engine.linkState = 33;
    link.setFaultMessage(13, 1);  // slot 17 and the collective slot 0
    dump = link.dumpProcessImage();
    // 48 channels, 48 relays and the one active fault add 3 * 97 = 291 words to the 172, making
    // 463.
    const std::size_t words = before + 3 * (48 + 48 + 1);
    ASSERT_EQ(word(dump, 0), words);
    EXPECT_EQ(word(dump, 1), (1 << 8) | 1);
    EXPECT_EQ(word(dump, 2), 0x0C01);
    EXPECT_EQ(word(dump, 3), 192);
    // Tail: collective fault, active fault 17, module state, link.
    std::size_t t = words - 12;
    // The last four entries take 12 words, so the tail starts at word 451. The collective fault is
    // item 0, which leaves just the kind, 64.
    EXPECT_EQ(word(dump, t), 64);
    EXPECT_EQ(word(dump, t + 1), 1);
    EXPECT_EQ(word(dump, t + 3), (17 << 8) | 64);
    EXPECT_EQ(word(dump, t + 4), 1);
    EXPECT_EQ(word(dump, t + 6), 6);
    EXPECT_EQ(word(dump, t + 7), 0x1234);
    EXPECT_EQ(word(dump, t + 9), 255);
    EXPECT_EQ(word(dump, t + 10), 33);

    // The largest dump fits the reply buffer.
    link.image.channelCount = 192;
    // Faults enter the dump only while active, so all slots are set to reach the largest size. The
    // comparison is exact: a new entry in the dump needs a larger kMaxDumpWords.
    for (std::size_t slot = 0; slot < ProcessImage::kFaults; ++slot) link.image.faultSlots[slot].state = 1;
    EXPECT_EQ(link.dumpProcessImage().size(), 2 * kMaxDumpWords);
}

}  // namespace
