"""Writes a full first-generation device file for the import benchmark:
every list element the installed node tree counts, every value present.

    python3 make_device_xml.py OUT.xml
"""
import sys
COUNTS = dict(analog=8, buttons=6, reports=48, inputs=4, relays=4, cards=40, leds=48, windows=30, errors=16, logic=32, clients=32, objects=100)
out = []
def w(s): out.append(s)
def el(name, text, ind):
    w("  " * ind + f"<{name}>{text}</{name}>")
def fn(typ, text, ind, index=None):
    idx = f' index="{index}"' if index is not None else ""
    w("  " * ind + f'<function type="{typ}"{idx}><enabled>{text}</enabled></function>')

w('<?xml version="1.0" encoding="UTF-8"?>')
w("<!-- Every value names its database key and, in lists, its element id")
w("     (key#id); masks are 0/1 patterns. -->")
w("<Config>")
w("  <SchemaVersion>v1.02.00</SchemaVersion>")
w("  <configName>configName</configName>")
w("  <configVariant>configVariant</configVariant>")
w("  <AnnunciatorConfig>")
A = 2
w("    <deviceTyp>33041</deviceTyp>")
w("    <deviceType>VX08+08</deviceType>")
for k in ["extendedDeviceType", "deviceName", "deviceDil", "deviceStoreState"]:
    el(k, k + "#1", A)
w("    <deviceOptions>")
for k in ["autoDimming", "keyLock", "nightMode"]:
    el("deviceOption" + k[0].upper() + k[1:], k + "#1", 3)
w("    </deviceOptions>")
# analog inputs
w("    <analogCardCollection>")
ana = ["signalName","inputMode","inputRange","inputMapping","evaluationMode","upperLimit","lowerLimit","hysteresis","inputFilter","initActivation","userOffset","userGain","sensorValueDisplayEnable","sensorUnit","sensorValueAtLowLimit","sensorValueAtHighLimit","transmitTriggerDelta"]
for i in range(1, COUNTS["analog"] + 1):
    w(f'      <analogInput analogInputId="{i}">')
    for k in ana: el(k, f"{k}#{i}", 4)
    w("      </analogInput>")
w("    </analogCardCollection>")
# buttons
ack = {i: format(i % 8, "03b") for i in range(1, 100)}; rst = {i: format((i * 3) % 8, "03b") for i in range(1, 100)}
flags = [("functionTest","functionTest"),("lampTest","lampTest"),("horn","acknowledgeHorn"),("horn1","acknowledgeHorn1"),("mute","mute"),("unmanned","unmanned"),("acknowledgeUnassigned","acknowledgeUnassigned"),("resetUnassigned","resetUnassigned")]
def functions(i, ind):
    for j, b in enumerate(ack[i]): fn("acknowledge", b, ind, j + 1)
    for j, b in enumerate(rst[i]): fn("reset", b, ind, j + 1)
    for t, k in flags: fn(t, f"{k}#{i}", ind)
w("    <buttonCollection>")
for i in range(1, COUNTS["buttons"] + 1):
    w(f'      <button buttonId="{i}">')
    el("labelname", f"label#{i}", 4); el("labelFormat", f"labelFormat#{i}", 4)
    functions(i, 4)
    w("      </button>")
w("    </buttonCollection>")
w("    <buttonColorVal>")
for i in range(1, COUNTS["buttons"] + 1):
    w(f'      <butCol butColId="{i}">')
    for k in ["butOperOff","butOperOn","butFaultOff","butFaultOn","butFauBliOff","butFauBliOn"]: el(k, f"{k}#{i}", 4)
    w("      </butCol>")
w("    </buttonColorVal>")
# reports
seq = {i: format(i % 8, "03b") for i in range(1, 100)}
w("    <reportCollection>")
for i in range(1, COUNTS["reports"] + 1):
    w(f'      <report reportId="{i}">')
    el("report-active", f"reportActive#{i}", 4)
    el("inout", f"source#{i}", 4)
    w(f'        <labelname labelnameId="1">label#{i}</labelname>')
    w(f'        <labelname labelnameId="2">second</labelname>')
    el("labelFormat", f"labelFormat#{i}", 4)
    el("reporting-type", f"reportingType#{i}", 4)
    el("reporting-principle", f"normallyClosed#{i}", 4)
    w(f"        <debounce><time>debounceTime#{i}</time></debounce>")
    w(f"        <delay><time>delayTime#{i}</time><edge>delayOnEdge#{i}</edge></delay>")
    w(f"        <deflutter><count>deflutterCount#{i}</count><time>deflutterTime#{i}</time></deflutter>")
    for j, b in enumerate(seq[i]):
        w(f'        <sequenceActivation sequenceActivationId="{j+1}">{b}</sequenceActivation>')
    el("hornActivation", f"hornActivation#{i}", 4)
    el("repTypeStore", f"repTypeStore#{i}", 4)
    w("      </report>")
w("    </reportCollection>")
# function inputs 1..4
w("    <functionInputCollection>")

for i in range(1, COUNTS["inputs"] + 1):
    name = "functionInput" + ("Ext" if i >= 3 else "")
    w(f'      <{name} functionInputId="{i}">')
    functions(i, 4)
    el("delay", f"delayTime#{i}", 4)
    w(f"      </{name}>")
w("    </functionInputCollection>")
# function relays 1..2
crm = {i: format(i % 8, "03b") for i in range(1, 100)}; fim = {i: format(i % 16, "04b") for i in range(1, 100)}; bcm = {i: format(i % 64, "06b") for i in range(1, 100)}
w("    <relaisCollection>")
for i in range(1, COUNTS["relays"] + 1):
    w(f'      <relais relaisId="{i}">')
    el("inverted", f"inverted#{i}", 4)
    fn("horn", f"horn#{i}", 4); fn("horn1", f"horn1#{i}", 4)
    for j, b in enumerate(crm[i]): fn("collectiveReport", b, 4, j + 1)
    fn("alive", f"alive#{i}", 4)
    for j, b in enumerate(fim[i]): fn("functionInput" if j < 2 else "functionInputExt", b, 4, j + 1)
    fn("IEC61850", f"protocolControlled#{i}", 4)
    for j, b in enumerate(bcm[i]): fn("button", b, 4, j + 1)
    el("buttMode", f"buttonMode#{i}", 4)
    el("wipedelay", f"wipeTime#{i}", 4)
    w("      </relais>")
w("    </relaisCollection>")
w("    <relaisCardCollection>")
for i in range(1, COUNTS["cards"] + 1):
    w(f'      <relais relaisId="{i}">')
    el("invert", f"inverted#{i}", 4); el("input", f"input#{i}", 4); el("paralell", f"outputParallel#{i}", 4)
    fn("IEC61850", f"protocolControlled#{i}", 4)
    el("active", f"active#{i}", 4); el("wipedelay", f"wipeTime#{i}", 4)
    w("      </relais>")
w("    </relaisCardCollection>")
w("    <ledColorVal>")
leds = ["ledOperOff","ledOperOn","ledFaultOff","ledFaultOn","ledFauBliOff","ledFauBliOn","ledDoubOff","ledDoubOn","ledDoubIpOff","ledDoubIpOn","ledDoubFpOff","ledDoubFpOn","ledInvalid"]
for i in range(1, COUNTS["leds"] + 1):
    w(f'      <led ledId="{i}">')
    for k in leds: el(k, f"{k}#{i}", 4)
    w("      </led>")
w("    </ledColorVal>")
w("    <ledTrapConf>")
for i in range(1, COUNTS["windows"] + 1):
    w(f'      <ledConf ledConfId="{i}">assignedChannel#{i}</ledConf>')
w("    </ledTrapConf>")
w("    <errMaskConf>")
for i in range(1, COUNTS["errors"] + 1):
    w(f'      <errMask errId="{i}" errBlink="1" errRelay="0" errCollect="1" errItf="0" errOutAct="1" errOutput="{i}"/>')
w("      <errMask>")
for c, k in [("errId","2"),("errBlink","outputToOkLed#2"),("errRelay","outputToWatchdogRelay#2"),("errCollect","outputToCollectiveError#2"),("errItf","outputToProtocol#2"),("errOutAct","outputToFaultActive#2"),("errOutput","outputToFaultChannel#2")]:
    el(c, k, 4)
w("      </errMask>")
w("    </errMaskConf>")
w("    <alarmSequenceCollection>")
w("      <alarmSequence>")
el("frequencyIndication", "frequencyIndication", 4); el("reportingSequence", "reportingSequence", 4)
w("        <collectiveReport><mode>collectiveReportMode</mode></collectiveReport>")
el("horn-control", "hornNotRetriggerable#1", 4)
w("      </alarmSequence>")
hk = [("horn-intern","hornInternal"),("horn-prio-ack","hornPriorityAcknowledgement"),("horn-acknowledge","hornAutomaticAckEnable"),("horn-ack-delay","hornAutomaticAckTime"),("horn-mute","hornMuteAutomaticAckEnable"),("horn-mute-delay","hornMuteAutomaticTime"),("horn-assignment-mask","hornAssignmentMask")]
for i in (1, 2):
    w("      <horn>" if i == 1 else f'      <horn hornId="{i}">')
    for x, k in hk: el(x, f"{k}#{i}", 4)
    w("      </horn>")
w("    </alarmSequenceCollection>")
w("    <logicConf>")
for i in range(1, COUNTS["logic"] + 1):
    w(f'      <logicObj logicObjId="{i}">formula#{i}</logicObj>')
w("    </logicConf>")
w("    <communicationWatchdogConf>")
el("watchdogEnabled", "enabled", 3); el("watchdogTimeout", "timeout", 3)
el("watchdogDevice", "1", 3); el("watchdogChannel", "1", 3)
w("    </communicationWatchdogConf>")
w("  </AnnunciatorConfig>")
w("  <DeviceConfiguration>")
for i, n in ((1, "ETH0"), (2, "ETH1")):
    w(f'    <EthernetInterface EthernetInterfaceId="{n}">')
    el("mode", f"mode#{i}", 3); el("ipAddress", f"ipAddress#{i}", 3); el("subNetMask", f"subNetMask#{i}", 3)
    w(f"      <gateway><enable>gatewayEnabled#{i}</enable><ipAddress>gatewayIPAddress#{i}</ipAddress></gateway>")
    w(f"      <mtu><selected>mtuSelected#{i}</selected><size>mtuSize#{i}</size></mtu>")
    tag = "" if i == 1 else "-eth1"
    w(f"      <dns><enable>dnsEnabled{tag}</enable><server serverId=\"1\">dnsServer1{tag}</server><server serverId=\"2\">dnsServer2{tag}</server></dns>")
    w("    </EthernetInterface>")
w("    <routeTable><IEC61850Itf><ethNet>ethernetInterface</ethNet></IEC61850Itf></routeTable>")
w("    <secureTable>")
w("      <secPorts>")
for k in ["portHttps","portHttp","portSftp","portFtp","portNtp","portTel","port61850","portPing"]: el(k, k, 4)
for j in range(1, 5): w(f'        <iecPort iecPortId="{j}">iecPortLink{j}</iecPort>')
w("      </secPorts>")
w("    </secureTable>")
for i, sid in ((1, 3), (2, 5)):
    w(f'    <SerialInterface SerialInterfaceId="{sid}">')
    for x, k in [("baud","baudrate"),("parity","parity"),("stoppbits","stopbits"),("transceiver","transceiver")]: el(x, f"{k}#{i}", 3)
    w("    </SerialInterface>")
w("    <labelConf>")
el("labelFormat", "labelFormat", 3); el("labelAdditionalFontFamilies", "labelAdditionalFontFamilies", 3)
w("    </labelConf>")
w("  </DeviceConfiguration>")
w("  <TimeConfiguration>")
el("timeZone", "timeZone", 2); el("timeSourceSelect", "timeSource", 2)
w("    <ntp>")
el("enable", "ntpEnabled", 3)
w('      <server serverId="1">ntpServer1</server>')
w('      <server serverId="2">ntpServer2</server>')
el("port", "ntpPort", 3); el("intervall", "ntpIntervall", 3)
w("    </ntp>")
w("  </TimeConfiguration>")
w("  <protocols>")
w('    <protocol type="Modbus">')
w('      <mLink linkId="2"><mLinkTyp>not read</mLinkTyp></mLink>')
w('      <mLink linkId="1">')
for k in ["mLinkTyp","mSlaveIdAdr","mIpAddress","mPort","mLinkErrTimeout"]: el(k, k, 4)
w("      </mLink>")
w("    </protocol>")
w('    <protocol type="IEC101-104">')
sl = [("linkTyp","linkType"),("ipAddress","ipAddress"),("port","port"),("redundanceGroup","redundanceGroup"),("linkErrTimeout","linkErrTimeout"),None,None,None,None,("singleCharQuit","singleCharacterAcknowledge"),("unquitCount","unacknowledgedTelegrams"),("objectCount","maxFollowingObjects"),("resetCountRepBuf","resetCountRepBuf"),("resetCountRepBufAct","resetCountRepBufActive"),("dataClass","dataClass"),("linkNorm","linkNormMask"),("linkConfirmTimeout","linkConfirmTimeout"),("quitSeqTimeoutT1","acknowledgeSeqTimeoutT1"),("testTelTimeoutT3","testTelTimeoutT3"),("iecMessageTime","iecMessageTime"),("setTimeLink","setTimeLink")]
for i in range(1, 5):
    w(f'      <link linkId="{i}">')
    for e in sl:
        if e: el(e[0], f"{e[1]}#{i}", 4)
    w(f'        <linkAdr length="linkAddressLength#{i}">linkAddress#{i}</linkAdr>')
    w(f'        <asduAdr length="asduAddressLength#{i}" linkAsduAkt="asduAddressPerLink#{i}">asduAddress#{i}</asduAdr>')
    w(f'        <originatorAdr length="originatorAddressActive#{i}" orgAdrAkt="originatorAddressPerLink#{i}">originatorAddress#{i}</originatorAdr>')
    w(f'        <ioaAdr length="ioaAddressLength#{i}">ioaAddress#{i}</ioaAdr>')
    w("      </link>")
w('      <link linkId="5"><linkTyp>not read</linkTyp></link>')
w('      <clientLink linkId="1">')
for x, k in [("linkTyp","linkType#1"),("ipAddress","ipAddress#1"),("port","port#1"),("linkErrTimeout","linkErrorTimeout"),("objectCount","maxFollowingObjects"),("quitSeqTimeoutT1","acknowledgeSeqTimeoutT1"),("doQuitTimeoutT2","acknowledgeTimeoutT2"),("testTelTimeoutT3","testTelTimeoutT3"),("GaZyklTime","GQCycleTime"),("GaElapsedTime","GQElapsedTime"),("GaErroAktiv","GQErrorActive"),("MeldeZykTime","reportCycleTime")]:
    el(x, k, 4)
w('        <originatorAdr length="originatorAddressActive" orgAdrAkt="originatorAddressPerLink">originatorAddress</originatorAdr>')
w("      </clientLink>")
for i in range(2, COUNTS["clients"] + 1):
    w(f'      <clientLink linkId="{i}">')
    el("linkTyp", f"linkType#{i}", 4); el("ipAddress", f"ipAddress#{i}", 4); el("port", f"port#{i}", 4)
    w("      </clientLink>")
w('      <clientLink linkId="33"><linkTyp>not read</linkTyp></clientLink>')
ob = [("asdu","asdu"),("ioa","ioa"),("type","type"),("originator","originator"),("linkUse","linkUse"),("blocked","blocked"),("pulse","pulse"),("cangeDoubleSingle","changeDoubleToSingleCommand"),("spontUrs","spontaneousCause"),("timeZykUrs","timeCycleCause"),("backScUrs","backgroundScanCause"),("GAaktiv","GQActive"),("GAgroup","GQGroup"),("mask","mask")]
for name in ("iecObjekt", "clientIecObjekt"):
    for i in range(1, COUNTS["objects"] + 1):
        w(f'      <{name} id="id#{i}" channelNr="channelNr#{i}" channelTyp="channelType#{i}">')
        for x, k in ob: el(x, f"{k}#{i}", 4)
        w(f"      </{name}>")
w("    </protocol>")
w("  </protocols>")
w("</Config>")
open(sys.argv[1], "w").write("\n".join(out) + "\n")
