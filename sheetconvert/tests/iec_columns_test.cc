// The IEC columns of the input and relay sheets: server and client objects
// by channel and kind, and which columns were seen.
#include <gtest/gtest.h>

#include "sheetconvert/tests/signal_list_fixture.h"

namespace {

using nlohmann::json;

// Each test lays out a sheet in memory, lets walk read it and compares the filled tables, the
// printed progress lines or the error file with values worked out by hand. Row and column
// arguments count from 0, so column 3 is D and a fault in row 3 is reported as "Row: 4". A row
// call gives the device, then the input or relay number, then the cells by column. Device and
// number together pick the channel, which with kind and field indexes the object tables. Input and
// relay sheets share these tables, and so do server and client columns share the record of kinds
// seen.
TEST_F(SignalListTest, ServerColumnsFillTheObjectsOfTheirChannel) {
    SheetSpec input("KVO_Input");
    input.headers(3, {"undelayed\nASDU", "undelayed\nIOA", "undelayed\nIEC_Typ",
                      "undelayed\nLink1", "undelayed\nLink3", "undelayed\nblocked",
                      "undelayed\ndouble", "status set\nIOA"})
        .row(2, "0", 1, {{3, "1-2"}, {4, "1-2-3"}, {5, 30}, {6, "x"}, {7, "X"}, {8, "x"},
                         {9, "x"}, {10, 70000}})
        .row(3, "1", 3, {{3, 5}, {4, ""}, {5, ""}, {9, ""}})
        .row(4, "0", 4, {{9, "x"}});  // even channel: only itself
    ASSERT_EQ(walk({input}), 0) << err_;

    const auto& objects = tables().serverObjects;
    // Channel 1 is input 1 of device 0. Dashed texts are read as bytes, highest first: "1-2" is 1
    // * 256 + 2 = 258, and "1-2-3" is 1 * 65536 + 2 * 256 + 3 = 66051.
    const auto& first = objects[1][kKindUndelayed];
    EXPECT_EQ(first[kObjectAsdu], 258u);
    EXPECT_EQ(first[kObjectIoa], 66051u);
    EXPECT_EQ(first[kObjectIecType], 30u);
    // Link n sets bit n - 1 of one shared mask, so the separate Link1 and Link3 columns must be
    // combined, not overwrite each other. The lower-case and the upper-case mark count alike.
    EXPECT_EQ(first[kObjectLinkMask], 0b101u);
    EXPECT_EQ(first[kObjectBlocked], 1u);
    EXPECT_EQ(first[kObjectDouble], 1u);
    EXPECT_EQ(objects[2][kKindUndelayed][kObjectDouble], 1u);  // the odd channel's partner
    EXPECT_EQ(objects[1][kKindStatusSet][kObjectIoa], 70000u);

    // A device takes 48 input channels, so device 1, input 3 is 1 * 48 + 3 = 51. The empty IOA and
    // type texts of this row leave their fields at 0.
    const auto& device1 = objects[51][kKindUndelayed];  // device 1, input 3
    EXPECT_EQ(device1[kObjectAsdu], 5u);
    EXPECT_EQ(device1[kObjectIoa], 0u);
    EXPECT_EQ(device1[kObjectIecType], 0u);
    // Row 3 has an empty text in this same column. A failing cell would end the column there, so
    // the mark read here from row 4 also shows that an empty text passes as "not set".
    EXPECT_EQ(objects[4][kKindUndelayed][kObjectDouble], 1u);
    EXPECT_EQ(objects[5][kKindUndelayed][kObjectDouble], 0u);

    EXPECT_TRUE(tables().channelInUse[1] && tables().channelInUse[51] && tables().channelInUse[4]);
    // Channel 2 got its double flag from channel 1, but no row of the sheet names it. Being a
    // partner does not put a channel in use.
    EXPECT_FALSE(tables().channelInUse[2]);
    const auto& seen = tables().kindColumnSeen;
    // Entry 0 stands for the kind as a whole and is set along with the entry of a field. Seven
    // headers fill the six field entries because Link1 and Link3 share the link mask. For the
    // status set kind one IOA column sets entries 0 and 2.
    EXPECT_EQ(seen[kKindUndelayed], (std::array<bool, 7>{true, true, true, true, true, true, true}));
    EXPECT_EQ(seen[kKindStatusSet], (std::array<bool, 7>{true, false, true, false, false, false, false}));
    EXPECT_FALSE(seen[kKindDelayed][0]);
    // A progress line gives the kind number and the field number, in the order of the columns:
    // ASDU is field 1 and IOA is field 2.
    EXPECT_NE(out_.find("Typ: 1 Spalte: 1\nTyp: 1 Spalte: 2\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("Typ: 6 Spalte: 2\n"), std::string::npos);
}

// A client sheet row uses the same channels as the server columns but fills clientObjects. All
// links of a kind stand in one text cell here, in two notations: a list of 0 and 1 by position, or
// "#" and a link number.
TEST_F(SignalListTest, ClientColumnsFillTheClientObjects) {
    SheetSpec input("KVO_Input");
    input.headers(3, {"client\nundelayed\nASDU", "client undelayed link (1 to 32)",
                      "client\nundelayed\nblocked", "client\nundelayed\ndouble",
                      "client\nacknowledged\nIEC_Typ"})
        .row(2, "0", 1, {{3, 7}, {4, "1 0 1"}, {5, "x"}, {6, "x"}, {7, 45}})
        .row(3, "0", 2, {{4, "#32"}})
        .row(4, "0", 3, {{4, json{{"blank", true}}}});
    ASSERT_EQ(walk({input}), 0) << err_;

    const auto& objects = tables().clientObjects;
    EXPECT_EQ(objects[1][kKindUndelayed][kObjectAsdu], 7u);
    // "1 0 1" switches links 1 and 3 on by position, giving bits 0 and 2.
    EXPECT_EQ(objects[1][kKindUndelayed][kObjectLinkMask], 0b101u);
    // "#32" names the highest link, which is bit 31. The expected value needs the full unsigned
    // 32-bit range.
    EXPECT_EQ(objects[2][kKindUndelayed][kObjectLinkMask], 0x80000000u);
    EXPECT_EQ(objects[1][kKindUndelayed][kObjectBlocked], 1u);
    EXPECT_EQ(objects[1][kKindUndelayed][kObjectDouble], 1u);
    EXPECT_EQ(objects[2][kKindUndelayed][kObjectDouble], 0u);  // a client double is one channel
    EXPECT_EQ(objects[1][kKindAcknowledged][kObjectIecType], 45u);
    // The client ASDU 7 of the same channel and kind must not leak into the server table.
    EXPECT_EQ(tables().serverObjects[1][kKindUndelayed][kObjectAsdu], 0u);
    // Client columns mark the same kindColumnSeen entries as server columns; there is no separate
    // client record.
    EXPECT_TRUE(tables().kindColumnSeen[kKindAcknowledged][kObjectIecType]);
    EXPECT_NE(out_.find("CliTyp: 1 Spalte: 4\n"), std::string::npos) << out_;
}

TEST_F(SignalListTest, ClientLinkTextsWithoutTextLeaveTheKindUnseen) {
    // The data row holds no cell in column D at all.
    SheetSpec input("KVO_Input");
    // The row carries a device and an input number but no link cell. Channel 1 is therefore in
    // use, while the matching header alone does not mark the kind or its link field as seen.
    input.header(3, "client delayed link").row(2, "0", 1);
    ASSERT_EQ(walk({input}), 0);
    EXPECT_FALSE(tables().kindColumnSeen[kKindDelayed][0]);
    EXPECT_FALSE(tables().kindColumnSeen[kKindDelayed][kObjectLinkMask]);
    EXPECT_TRUE(tables().channelInUse[1]);
}

TEST_F(SignalListTest, AnEmptyClientLinkTextCountsTheKindAsSeen) {
    SheetSpec input("KVO_Input");
    // The difference from the test above is this one cell: it exists with an empty text. That is
    // enough to mark the kind as seen, although the mask stays 0 and no error is written.
    input.header(3, "client delayed link").row(2, "0", 1, {{3, ""}});  // a formatted blank
    ASSERT_EQ(walk({input}), 0);
    EXPECT_TRUE(tables().kindColumnSeen[kKindDelayed][0]);
    EXPECT_TRUE(tables().kindColumnSeen[kKindDelayed][kObjectLinkMask]);
    EXPECT_EQ(tables().clientObjects[1][kKindDelayed][kObjectLinkMask], 0u);
    EXPECT_FALSE(errorFileExists());
}

TEST_F(SignalListTest, BadIecCellsWriteTheirColumnsMessage) {
    // Each case pairs a header with one bad cell and the complete line it must produce. Some
    // values sit right at a limit: 65536 is one more than two bytes hold, and "#33" is one past
    // link 32. The text of 21 digits is reported as an empty cell, not as a range failure.
    const struct {
        const char* header;
        json bad;
        const char* line;
    } cases[] = {
        {"undelayed\nASDU", "1-2-3", "Row: 4 column: undelayed ASDU reason: wrong character\n"},
        {"delayed\nASDU", 65536, "Row: 4 column: delayed ASDU reason: range failure\n"},
        {"status\nIOA", "1-2", "Row: 4 column: status IOA reason: wrong character\n"},
        {"undelayed\nIEC_Typ", 9, "Row: 4 column: undelayed IEC Type reason: range failure\n"},
        {"input set\nIEC_Typ", "M_SP", "Row: 4 column: input set IEC type reason: wrong character\n"},
        {"acknowledged\nLink4", "1", "Row: 4 column: acknowledged Link4 reason: wrong character\n"},
        {"unacknowledged\nblocked", "y",
         "Row: 4 column: unacknowledged blocked reason: wrong character\n"},
        {"undelayed\ndouble", "2", "Row: 4 column: undelayed double reason: wrong character\n"},
        {"client\nstatus\nIOA", "x", "Row: 4 column: client status IOA reason: wrong character\n"},
        {"client\ndelayed\nIEC_Typ", 34,
         "Row: 4 column: client delayed IEC type reason: range failure\n"},
        {"client status set link", "#33",
         "Row: 4 column: client status set link reason: range failure\n"},
        {"client status link", "1 2", "Row: 4 column: client status link reason: wrong character\n"},
        {"client\nundelayed\ndouble", "o",
         "Row: 4 column: client undelayed double reason: wrong character\n"},
        {"undelayed\nASDU", std::string(21, '1'),
         "Row: 4 column: undelayed ASDU reason: cell empty\n"},
    };
    for (const auto& c : cases) {
        SheetSpec input("KVO_Input");
        input.header(3, c.header).row(2, "0", 1).row(3, "0", 2, {{3, c.bad}});
        // Fresh tables keep one case from leaving values for the next. The comparison covers the
        // whole error file, so a case also fails on a second line or on a line left over from an
        // earlier walk.
        tables_ = std::make_unique<SignalTables>();
        walk({input});
        EXPECT_EQ(errorFile(), c.line) << c.header;
    }
}

// Covers the relay property columns, which fill relayProperties by device, relay and field. Each
// row carries a pulse length because that column takes no blank, and a failure there would hide
// the rows below.
TEST_F(SignalListTest, RelayColumnsFillTheRelayTables) {
    SheetSpec relays("KVO_Relay");
    relays.headers(3, {"input", "active", "inverted", "output\nparallel", "IEC-\ninterface",
                       "pulse\nlength"})
        .row(2, "0", 1, {{3, "S2"}, {4, "x"}, {5, ""}, {6, "x"}, {7, "x"}, {8, 10}})
        .row(3, "1", 7, {{3, "h"}, {8, "10000"}})
        .row(4, "3", 40, {{3, 40}, {8, 250.5}})
        .row(5, "2", 41, {{3, "c1"}, {8, 20}});  // relay 41 does not exist
    ASSERT_EQ(walk({relays}), 0) << err_;

    const SignalTables& t = tables();
    // Device 2 appears only with relay 41, which is skipped. The device still counts as in use,
    // and the row's cells cause no error.
    EXPECT_EQ(t.deviceInUse, (std::array<bool, 4>{true, true, true, true}));
    const auto& first = t.relayProperties[0][1];
    // The input of a relay is a number or a short name. Names map to numbers above the 40 plain
    // ones: "S2" gives 42 here and "h" gives 44 below.
    EXPECT_EQ(first[kRelayInput], 42);
    EXPECT_EQ(first[kRelayActive], 1);
    EXPECT_EQ(first[kRelayInverted], 0);
    EXPECT_EQ(first[kRelayOutputParallel], 1);
    EXPECT_EQ(first[kRelayIecInterface], 1);
    EXPECT_EQ(first[kRelayPulseLength], 10);
    EXPECT_EQ(t.relayProperties[1][7][kRelayInput], 44);
    EXPECT_EQ(t.relayProperties[1][7][kRelayPulseLength], 10000);
    EXPECT_EQ(t.relayProperties[3][40][kRelayInput], 40);
    // A fraction is cut off, not rounded up: 250.5 becomes 250. The text "10000" in the row above
    // is taken like a number.
    EXPECT_EQ(t.relayProperties[3][40][kRelayPulseLength], 250);
    EXPECT_TRUE(t.relayInUse[0][1] && t.relayInUse[1][7] && t.relayInUse[3][40]);
    EXPECT_FALSE(t.relayInUse[1][1]);
    for (int field = 1; field <= 6; ++field) EXPECT_TRUE(t.relayColumnSeen[field]) << field;
    // The two full lines are 17 characters each including the line break, so 35 characters reach
    // just into the next progress line.
    EXPECT_EQ(out_.substr(0, 35), "Relais Tabelle: \nRelais Spalte: 1\nR");
    EXPECT_FALSE(errorFileExists());
}

// Like the IEC error cases, but for the relay sheet, covering property columns and relay IEC
// columns, server and client. Texts are compared whole, so their spacing and punctuation count.
TEST_F(SignalListTest, BadRelayCellsWriteTheirColumnsMessage) {
    const struct {
        const char* header;
        json bad;
        const char* line;
    } cases[] = {
        {"input", 41, "Row: 4 column: relay input reason: range failure\n"},
        {"input", "C4", "Row: 4 column: relay input reason: range failure\n"},
        {"input", "A", "Row: 4 column: relay input reason: wrong character\n"},
        {"input", json{{"blank", true}}, "Row: 4 column: relay input reason: wrong character\n"},
        {"active", "1", "Row: 4 column: relay active reason: wrong character\n"},
        {"IEC-\ninterface", "y", "Row: 4 column: relay IEC-interface reason: wrong character\n"},
        {"pulse\nlength", 9, "Row: 4 column: relay pulse length reason: range failure\n"},
        {"pulse\nlength", "100ms", "Row: 4 column: relay pulse length reason: wrong character\n"},
        {"relay\nASDU", "1-2-3", "Row: 4 column: relay ASDU reason: wrong character\n"},
        {"relay set\nLink2", "-", "Row: 4 column: relay set Link2 reason: wrong character\n"},
        {"relay set\ndouble", "2", "Row: 4 column: relay set double reason: wrong character\n"},
        {"client relay link", "2", "Row: 4 column: client relay link reason: wrong character\n"},
        {"client\nrelay\nblocked", "y", "Row: 4 column: client relay blocked reason:: wrong character\n"},
        {"client\nrelay set\nblocked", "y",
         "Row: 4 column:  client relay set blocked reason: wrong character\n"},
        {"client\nrelay set\ndouble", "y",
         "Row: 4 column: client relay set double reason: wrong character\n"},
    };
    for (const auto& c : cases) {
        SheetSpec relays("KVO_Relay");
        // Row 2 holds a valid cell: the relay input and the pulse length
        // take no blank.
        const std::string header = c.header;
        // Row 2 must pass, or the column would end there and the message would name row 3. A pulse
        // length of 10 is accepted while 9 is a range failure; the other columns of the table take
        // an empty text.
        json good = header == "input" ? json(1) : header == "pulse\nlength" ? json(10) : json("");
        relays.header(3, c.header).row(2, "0", 1, {{3, good}})
            .row(3, "0", 2, {{3, c.bad}});
        tables_ = std::make_unique<SignalTables>();
        walk({relays});
        EXPECT_EQ(errorFile(), c.line) << c.header;
    }
}

// Relay kinds share the object tables with the input kinds but count channels in steps of 40 per
// device, not 48.
TEST_F(SignalListTest, RelayIecColumnsUseRelayChannels) {
    SheetSpec relays("KVO_Relay");
    relays.headers(3, {"relay\nASDU", "relay set\ndouble", "client\nrelay set\nIOA",
                       "client relay set link", "relay\nLink2"})
        .row(2, "1", 3, {{3, 9}, {4, "x"}, {5, "1-0-0"}, {6, "#2"}, {7, "x"}})
        .row(3, "0", 41, {{3, 1}});  // no relay 41: skipped
    ASSERT_EQ(walk({relays}), 0) << err_;
    // Relay 41 of device 0 would compute to 0 * 40 + 41 = 41, which is relay 1 of device 1.
    // Skipping that row keeps its ASDU out of another relay's objects.
    const int channel = 1 * 40 + 3;  // 43, odd
    EXPECT_EQ(tables().serverObjects[channel][kKindRelay][kObjectAsdu], 9u);
    EXPECT_EQ(tables().serverObjects[channel][kKindRelay][kObjectLinkMask], 0b10u);
    EXPECT_EQ(tables().serverObjects[channel][kKindRelaySet][kObjectDouble], 1u);
    // The odd-channel rule of double marks holds for relays too: 43 is odd, so 44 is marked with
    // it.
    EXPECT_EQ(tables().serverObjects[channel + 1][kKindRelaySet][kObjectDouble], 1u);
    // "1-0-0" is 1 * 65536, and "#2" below is bit 1, the same mask as the server's Link2 mark.
    EXPECT_EQ(tables().clientObjects[channel][kKindRelaySet][kObjectIoa], 65536u);
    EXPECT_EQ(tables().clientObjects[channel][kKindRelaySet][kObjectLinkMask], 0b10u);
    EXPECT_TRUE(tables().channelInUse[channel]);
    EXPECT_FALSE(tables().relayInUse[1][3]);  // set by the relay property columns only
    EXPECT_TRUE(tables().kindColumnSeen[kKindRelay][0]);
    // The sheet's only relay set IOA column is a client one, so this entry comes from the client
    // side.
    EXPECT_TRUE(tables().kindColumnSeen[kKindRelaySet][kObjectIoa]);
    EXPECT_NE(out_.find("Typ: 9 Spalte: 1\nTyp: 10 Spalte: 6\nCliTyp: 10 Spalte: 2\n"),
              std::string::npos)
        << out_;
}

}  // namespace
