"""The default-value database built from configdb/schema.sql and
installation/default_values.sql: every node and key that the programs read
is there, with counts, rights and committed defaults that their readers can
use."""
import os
import sqlite3
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))


def build_default_db(path):
    con = sqlite3.connect(path)
    for name in ("configdb/schema.sql", "installation/default_values.sql"):
        with open(os.path.join(ROOT, name)) as f:
            con.executescript(f.read())
    con.commit()
    return con


# node path: (arraySize, structsPerDevice, defaultsAllFromZero, keys).
# The keys are those the parameter image, the template data object and the
# importers read or write.
NODES = {
    "/configData": (0, 0, 0, "importedFromSchemaVersion configName configVariant"),
    "/system/time": (0, 0, 0, "timeZone timeSource"),
    "/system/labelConf": (0, 0, 0, "labelFormat labelAdditionalFontFamilies"),
    "/system/alarmSequence": (0, 0, 0, "frequencyIndication reportingSequence collectiveReportMode"),
    "/system/hornControl": (2, 0, 0,
        "hornInternal hornPriorityAcknowledgement hornAutomaticAckEnable hornAutomaticAckTime "
        "hornMuteAutomaticAckEnable hornMuteAutomaticTime hornAssignmentMask"),
    "/system/deviceErrors": (16, 0, 0,
        "blinkCode outputToOkLed outputToWatchdogRelay outputToCollectiveError outputToProtocol "
        "outputToFaultActive outputToFaultChannel"),
    "/system/logicFormulas": (32, 0, 1, "formula"),
    "/communication/ethernetInterfaces": (2, 0, 0,
        "id mode ipAddress subNetMask gatewayEnabled gatewayIPAddress mtuSelected mtuSize"),
    "/communication/ethernetServices": (0, 0, 0,
        "dnsEnabled dnsServer1 dnsServer2 ntpEnabled ntpServer1 ntpServer2 ntpPort ntpIntervall"),
    "/communication/firewall": (0, 0, 0,
        "portHttps portHttp portSftp portFtp portNtp portTel port61850 portPing "
        "iecPortLink1 iecPortLink2 iecPortLink3 iecPortLink4"),
    "/communication/watchdog": (0, 0, 0, "enabled timeout channel"),
    "/communication/serial": (2, 0, 0, "id baudrate parity stopbits transceiver"),
    "/protocols/modbus": (0, 0, 0, "mLinkTyp mSlaveIdAdr mIpAddress mPort mLinkErrTimeout"),
    "/protocols/IEC61850": (0, 0, 0, "ethernetInterface"),
    "/protocols/IEC60870_serverLinks": (4, 0, 1,
        "linkType ipAddress port redundanceGroup linkErrTimeout linkAddress asduAddress "
        "originatorAddress ioaAddress singleCharacterAcknowledge unacknowledgedTelegrams "
        "maxFollowingObjects resetCountRepBuf resetCountRepBufActive dataClass linkNormMask "
        "linkConfirmTimeout acknowledgeSeqTimeoutT1 testTelTimeoutT3 iecMessageTime setTimeLink "
        "linkAddressLength asduAddressLength asduAddressPerLink originatorAddressActive "
        "originatorAddressPerLink ioaAddressLength"),
    "/protocols/IEC60870_clientLinksGeneral": (0, 0, 0,
        "linkErrorTimeout originatorAddress maxFollowingObjects acknowledgeSeqTimeoutT1 "
        "acknowledgeTimeoutT2 testTelTimeoutT3 GQCycleTime GQElapsedTime GQErrorActive "
        "reportCycleTime originatorAddressActive originatorAddressPerLink"),
    "/protocols/IEC60870_clientLinksPerLink": (32, 0, 1, "linkType ipAddress port"),
    "/protocols/IEC60870_serverObjects": (0, 0, 0,
        "id channelNr channelType asdu ioa type originator linkUse blocked pulse "
        "changeDoubleToSingleCommand spontaneousCause timeCycleCause backgroundScanCause "
        "GQActive GQGroup mask"),
    "/protocols/IEC60870_clientObjects": (0, 0, 0,
        "id channelNr channelType asdu ioa type originator linkUse blocked pulse "
        "changeDoubleToSingleCommand spontaneousCause timeCycleCause backgroundScanCause "
        "GQActive GQGroup mask"),
    "/protocols/snmpv3Hash": (0, 0, 0, ""),
    "/auth/hash": (0, 0, 0, ""),
    "/auth/groups": (0, 0, 0, "permissions"),
    "/devices/deviceConfigurations": (0, 1, 0,
        "deviceType extendedDeviceType deviceName deviceDil deviceStoreState devicePresent"),
    "/devices/deviceOptions": (0, 1, 0, ""),
    "/devices/reportingChannels": (0, 48, 1,
        "reportActive source label labelFormat reportingType normallyClosed debounceTime delayTime "
        "delayOnEdge deflutterCount deflutterTime collectiveReportGroupMask hornActivation repTypeStore"),
    "/devices/functionRelays": (0, 4, 1,
        "inverted horn horn1 collectiveReportMask alive functionInputMask protocolControlled "
        "buttonControlledMask buttonMode wipeTime"),
    "/devices/buttons": (0, 6, 0,
        "label labelFormat acknowledgeMask resetMask functionTest lampTest acknowledgeHorn "
        "acknowledgeHorn1 mute unmanned acknowledgeUnassigned resetUnassigned"),
    "/devices/functionInputs": (0, 4, 1,
        "acknowledgeMask resetMask functionTest lampTest acknowledgeHorn acknowledgeHorn1 mute "
        "unmanned acknowledgeUnassigned resetUnassigned delayTime"),
    "/devices/relayCards": (0, 40, 0, "inverted input outputParallel protocolControlled active wipeTime"),
    "/devices/analogInputs": (0, 8, 1,
        "signalName inputMode inputRange inputMapping evaluationMode upperLimit lowerLimit hysteresis "
        "inputFilter initActivation userOffset userGain sensorValueDisplayEnable sensorUnit "
        "sensorValueAtLowLimit sensorValueAtHighLimit transmitTriggerDelta"),
    "/devices/ledColors": (0, 48, 1,
        "ledOperOff ledOperOn ledFaultOff ledFaultOn ledFauBliOff ledFauBliOn ledDoubOff ledDoubOn "
        "ledDoubIpOff ledDoubIpOn ledDoubFpOff ledDoubFpOn ledInvalid"),
    "/devices/buttonColors": (0, 6, 1,
        "butOperOff butOperOn butFaultOff butFaultOn butFauBliOff butFauBliOn"),
    "/devices/windowConfigurations": (0, 30, 0, "assignedChannel"),
}

# Keys that a program converts to a number (parameter image, template masks
# and watchdog split, seeded import masks, group permissions, device type);
# an empty or non-numeric default would become 0 with an error line, or stop
# an import or export.
NUMERIC = {
    "/devices/deviceConfigurations": "deviceType extendedDeviceType deviceDil deviceStoreState",
    "/devices/reportingChannels": "collectiveReportGroupMask hornActivation delayOnEdge delayTime "
                                  "debounceTime deflutterTime deflutterCount",
    "/devices/functionRelays": "collectiveReportMask alive buttonControlledMask functionInputMask "
                               "inverted buttonMode wipeTime",
    "/devices/relayCards": "input wipeTime active inverted outputParallel",
    "/devices/buttons": "acknowledgeMask resetMask functionTest lampTest",
    "/devices/functionInputs": "acknowledgeMask resetMask functionTest lampTest mute unmanned "
                               "acknowledgeUnassigned resetUnassigned",
    "/devices/buttonColors": "butOperOff butOperOn butFaultOff butFaultOn butFauBliOff butFauBliOn",
    "/devices/ledColors": "ledOperOff ledOperOn ledFaultOff ledFaultOn ledFauBliOff ledFauBliOn "
                          "ledDoubOff ledDoubOn ledDoubIpOff ledDoubIpOn ledDoubFpOff ledDoubFpOn ledInvalid",
    "/devices/windowConfigurations": "assignedChannel",
    "/system/alarmSequence": "frequencyIndication reportingSequence collectiveReportMode",
    "/system/hornControl": "hornInternal hornAutomaticAckTime hornMuteAutomaticTime hornAssignmentMask",
    "/communication/serial": "id baudrate parity transceiver",
    "/communication/watchdog": "channel",
    "/protocols/modbus": "mLinkTyp mSlaveIdAdr",
    "/auth/groups": "permissions",
}


def rights(access, group):
    """Two bits per user-group bit: bit 2k read, 2k+1 write."""
    r = 0
    for k in range(16):
        if group >> k & 1:
            r |= access >> 2 * k & 3
    return r


class DefaultValueDatabase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.con = build_default_db(os.path.join(cls.dir.name, "ZelConfigDefaultValues.db"))
        cls.nodes = {row[0]: row for row in cls.con.execute(
            "select nodePath, nodeId, nodeName, nodeType, arraySize, structsPerDevice, "
            "systemParameters, defaultsAllFromZero, accessRights, nodeDescription from nodes")}

    @classmethod
    def tearDownClass(cls):
        cls.con.close()
        cls.dir.cleanup()

    def rows(self, path):
        node_id = self.nodes[path][1]
        return {(i, k): (v, t) for i, k, v, t in self.con.execute(
            "select listIndex, key, value, type from dataItems where nodeId = ? and transactionLock = 0",
            (node_id,))}

    def test_nodes_carry_their_counts_and_one_path_each(self):
        paths = [r[0] for r in self.con.execute("select nodePath from nodes")]
        self.assertEqual(len(paths), len(set(paths)))
        names = [r[0] for r in self.con.execute("select nodeName from nodes where nodeType = 1")]
        self.assertEqual(len(names), len(set(names)), "Emittra and Datagate look nodes up by name")
        for path, (array, per_device, all_from_zero, _) in NODES.items():
            with self.subTest(path=path):
                self.assertIn(path, self.nodes)
                _, _, name, ntype, a, s, system, z, _, desc = self.nodes[path]
                self.assertEqual((ntype, a, s, z), (1, array, per_device, all_from_zero))
                self.assertEqual(system, 0 if path.startswith("/devices/") else 1)
                self.assertEqual(name, path.rsplit("/", 1)[1])
                self.assertTrue(desc)
                self.assertNotRegex(path, r"[\[.]")

    def test_every_key_has_a_committed_default_in_every_stored_entry(self):
        for path, (array, per_device, all_from_zero, keys) in NODES.items():
            count = per_device if path.startswith("/devices/") else array
            entries = range(1) if all_from_zero or count == 0 else range(count)
            rows = self.rows(path)
            with self.subTest(path=path):
                stored = sorted({i for i, _ in rows})
                if keys and count:
                    self.assertEqual(stored, list(entries))
                elif keys:  # no fixed count: entry 0 at least
                    self.assertEqual(stored[:1], [0])
                for i in entries:
                    for key in keys.split():
                        self.assertIn((i, key), rows, f"{path}[{i}].{key}")
                        self.assertIn(rows[(i, key)][1], ("int", "bool", "string"))

    def test_converted_keys_and_typed_numbers_hold_decimal_numbers(self):
        for path, keys in NUMERIC.items():
            rows = self.rows(path)
            for (i, key), (value, _) in rows.items():
                if key in keys.split():
                    with self.subTest(path=path, index=i, key=key):
                        self.assertRegex(value, r"^[0-9]+$")
        for value, vtype, node_id, key in self.con.execute(
                "select value, type, nodeId, key from dataItems where type in ('int', 'bool')"):
            with self.subTest(node=node_id, key=key):
                self.assertRegex(value, r"^[0-9]+$" if vtype == "int" else r"^[01]$")

    def test_entries_with_values_of_their_own(self):
        def value(path, i, key):
            return self.rows(path)[(i, key)][0]
        cases = [
            ("/communication/serial", 0, "id", "3"),
            ("/communication/serial", 1, "id", "5"),
            ("/communication/ethernetInterfaces", 0, "id", "ETH0"),
            ("/communication/ethernetInterfaces", 1, "id", "ETH1"),
            ("/protocols/IEC60870_serverObjects", 0, "id", "0"),
            ("/protocols/IEC60870_clientObjects", 0, "id", "1000000"),
            ("/system/hornControl", 0, "hornNotRetriggerable", "0"),
            ("/system/deviceErrors", 0, "blinkCode", "1"),
            ("/system/deviceErrors", 15, "blinkCode", "16"),
            ("/devices/relayCards", 39, "input", "39"),
            ("/devices/windowConfigurations", 29, "assignedChannel", "29"),
            ("/devices/buttons", 0, "acknowledgeMask", "7"),
            ("/devices/buttons", 1, "resetMask", "7"),
            ("/auth/groups", 0, "permissions", "11"),
            ("/configData", 0, "importedFromSchemaVersion", "v0.00.00"),
            # device 0 is the master of 48 channels (VX48+00)
            ("/devices/deviceConfigurations", 0, "deviceType", "32870"),
        ]
        for path, i, key, expected in cases:
            with self.subTest(path=path, index=i, key=key):
                self.assertEqual(value(path, i, key), expected)
        self.assertNotIn((1, "hornNotRetriggerable"), self.rows("/system/hornControl"))

    def test_no_password_hash_is_shipped(self):
        for path in ("/auth/hash", "/protocols/snmpv3Hash"):
            self.assertEqual(self.rows(path), {}, path)

    def test_access_rights_by_user_group(self):
        # user 1 reads, administrator 11 and Lineward's read-back import 2
        # read and write; the password hashes are the administrators' alone.
        for path, row in self.nodes.items():
            access = int(row[8])
            expected = (0, 3, 0) if path in ("/auth/hash", "/protocols/snmpv3Hash") else (1, 3, 3)
            with self.subTest(path=path):
                self.assertEqual((rights(access, 1), rights(access, 11), rights(access, 2)), expected)
                self.assertEqual(rights(access, 4), 0)

    def test_node_list_holds_no_null_and_no_pending_rows(self):
        self.assertEqual(self.con.execute(
            "select count(*) from dataItems where transactionLock <> 0 or key is null or value is null "
            "or nodeId not in (select nodeId from nodes)").fetchone()[0], 0)
        self.assertEqual(self.con.execute(
            "select count(*) from (select 1 from dataItems group by nodeId, listIndex, key "
            "having count(*) > 1)").fetchone()[0], 0)


if __name__ == "__main__":
    unittest.main()
