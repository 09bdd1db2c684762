-- The node tree of the default-value database (KVO/cfg/ZelConfigDefaultValues.db):
-- every node with its counts, access rights and description, and the
-- committed default of every key. Run after configdb/schema.sql on a new file:
--
--     sqlite3 ZelConfigDefaultValues.db < configdb/schema.sql
--     sqlite3 ZelConfigDefaultValues.db < installation/default_values.sql
--
-- The regular parts (list entries of one node) are generated below from one
-- row per key; per-entry differences are written as updates afterwards.
--
-- Counts. Device nodes hold the entries of device 0 only; filling a device
-- shifts them into its list-index range. Counts the parameter image and the
-- importers fix: 48 reporting channels and LED colours, 4 function relays and
-- function inputs, 40 relay cards, 6 buttons and button colours, 30 window
-- configurations, one device configuration and one options entry per device;
-- 2 horns, 2 Ethernet and 2 serial interfaces, 4 IEC 60870-5 server links and
-- 32 client links. Counts chosen here: 8 analog inputs per device, 16 device
-- errors (blink codes 1 to 16), 32 logic formulas.
--
-- defaultsAllFromZero 1: entry 0 holds the defaults of every entry (only
-- entry 0 is stored). 0: every entry is stored with its own defaults; a node
-- of one entry (arraySize and structsPerDevice 0) stores entry 0, and the
-- sparse IEC object lists store their template object at entry 0.
--
-- Access rights: two bits (read, write) per user-group bit. Web users hold
-- group bit 0 (permissions 1), administrators bits 0, 1 and 3 (11), and
-- Lineward's read-back import runs as group 2 (bit 1).
--   standard:  bit 0 read; bits 1 and 3 read and write        = 1 + 12 + 192 = 205
--   adminOnly: bit 3 read and write (password hashes)         = 192
-- Nobody holds group bit 2, which is what emptying the whole database needs.

BEGIN TRANSACTION;

CREATE TEMP TABLE rightsProfile (name TEXT PRIMARY KEY, accessRights INTEGER);
INSERT INTO rightsProfile VALUES
    ('standard',  1 | (3 << 2) | (3 << 6)),
    ('adminOnly', 3 << 6);

-- nodeType 1 holds data items; 0 is a branch of the tree (for the node list).
CREATE TEMP TABLE nodeDef (
    nodeId INTEGER, nodePath TEXT, nodeName TEXT, nodeType INTEGER, arraySize INTEGER,
    structsPerDevice INTEGER, systemParameters INTEGER, defaultsAllFromZero INTEGER,
    rights TEXT, nodeDescription TEXT);
INSERT INTO nodeDef VALUES
--   id  path                                      name                          type arr spd sys all rights       description
    ( 1, '/devices',                               'devices',                       0,  0,  0,  0,  0, 'standard',  'Settings of the stations (devices 0 to 3)'),
    ( 2, '/system',                                'system',                        0,  0,  0,  1,  0, 'standard',  'Settings of the whole annunciator'),
    ( 3, '/communication',                         'communication',                 0,  0,  0,  1,  0, 'standard',  'Network and serial interfaces'),
    ( 4, '/protocols',                             'protocols',                     0,  0,  0,  1,  0, 'standard',  'Protocol settings'),
    ( 5, '/auth',                                  'auth',                          0,  0,  0,  1,  0, 'standard',  'Users and groups of the annunciator'),

    (10, '/configData',                            'configData',                    1,  0,  0,  1,  0, 'standard',  'Name, variant and origin of the configuration'),
    (11, '/system/time',                           'time',                          1,  0,  0,  1,  0, 'standard',  'Time zone and time source'),
    (12, '/system/labelConf',                      'labelConf',                     1,  0,  0,  1,  0, 'standard',  'Label format and additional font families'),
    (13, '/system/alarmSequence',                  'alarmSequence',                 1,  0,  0,  1,  0, 'standard',  'Alarm sequence'),
    (14, '/system/hornControl',                    'hornControl',                   1,  2,  0,  1,  0, 'standard',  'Horn 1 and horn 2'),
    (15, '/system/deviceErrors',                   'deviceErrors',                  1, 16,  0,  1,  0, 'standard',  'Outputs of each device error, by blink code'),
    (16, '/system/logicFormulas',                  'logicFormulas',                 1, 32,  0,  1,  1, 'standard',  'Logic formulas'),
    (20, '/communication/ethernetInterfaces',      'ethernetInterfaces',            1,  2,  0,  1,  0, 'standard',  'Ethernet interfaces ETH0 and ETH1'),
    (21, '/communication/ethernetServices',        'ethernetServices',              1,  0,  0,  1,  0, 'standard',  'DNS and NTP'),
    (22, '/communication/firewall',                'firewall',                      1,  0,  0,  1,  0, 'standard',  'Open ports (1 open, 0 closed) and IEC 60870-5-104 link ports'),
    (23, '/communication/watchdog',                'watchdog',                      1,  0,  0,  1,  0, 'standard',  'Communication watchdog'),
    (24, '/communication/serial',                  'serial',                        1,  2,  0,  1,  0, 'standard',  'Serial interfaces with the ids 3 and 5'),
    (30, '/protocols/modbus',                      'modbus',                        1,  0,  0,  1,  0, 'standard',  'Modbus link'),
    (31, '/protocols/IEC61850',                    'IEC61850',                      1,  0,  0,  1,  0, 'standard',  'IEC 61850 interface'),
    (32, '/protocols/IEC60870_serverLinks',        'IEC60870_serverLinks',          1,  4,  0,  1,  1, 'standard',  'IEC 60870-5-101/104 server links 1 to 4'),
    (33, '/protocols/IEC60870_clientLinksGeneral', 'IEC60870_clientLinksGeneral',   1,  0,  0,  1,  0, 'standard',  'IEC 60870-5-101/104 client links, common settings'),
    (34, '/protocols/IEC60870_clientLinksPerLink', 'IEC60870_clientLinksPerLink',   1, 32,  0,  1,  1, 'standard',  'IEC 60870-5-101/104 client links 1 to 32'),
    (35, '/protocols/IEC60870_serverObjects',      'IEC60870_serverObjects',        1,  0,  0,  1,  0, 'standard',  'IEC 60870-5 server objects (entry 0: template, id 0 is skipped on import)'),
    (36, '/protocols/IEC60870_clientObjects',      'IEC60870_clientObjects',        1,  0,  0,  1,  0, 'standard',  'IEC 60870-5 client objects (entry 0: template, id 1000000 is skipped on import)'),
    (37, '/protocols/snmpv3Hash',                  'snmpv3Hash',                    1,  0,  0,  1,  0, 'adminOnly', 'SNMPv3 user keys (hashed); no defaults'),
    (40, '/auth/hash',                             'hash',                          1,  0,  0,  1,  0, 'adminOnly', 'Password hashes of the annunciator''s users; no defaults'),
    (41, '/auth/groups',                           'groups',                        1,  0,  0,  1,  0, 'standard',  'User groups and their permission bits'),

    (100, '/devices/deviceConfigurations',         'deviceConfigurations',          1,  0,  1,  0,  0, 'standard',  'Type, name and presence of the station'),
    (101, '/devices/deviceOptions',                'deviceOptions',                 1,  0,  1,  0,  0, 'standard',  'Option flags of the station'),
    (102, '/devices/reportingChannels',            'reportingChannels',             1,  0, 48,  0,  1, 'standard',  'Reporting channels'),
    (103, '/devices/functionRelays',               'functionRelays',                1,  0,  4,  0,  1, 'standard',  'Function relays'),
    (104, '/devices/buttons',                      'buttons',                       1,  0,  6,  0,  0, 'standard',  'Buttons'),
    (105, '/devices/functionInputs',               'functionInputs',                1,  0,  4,  0,  1, 'standard',  'Function inputs'),
    (106, '/devices/relayCards',                   'relayCards',                    1,  0, 40,  0,  0, 'standard',  'Relay card outputs'),
    (107, '/devices/analogInputs',                 'analogInputs',                  1,  0,  8,  0,  1, 'standard',  'Analog inputs'),
    (108, '/devices/ledColors',                    'ledColors',                     1,  0, 48,  0,  1, 'standard',  'LED colours of the reporting channels'),
    (109, '/devices/buttonColors',                 'buttonColors',                  1,  0,  6,  0,  1, 'standard',  'Button colours'),
    (110, '/devices/windowConfigurations',         'windowConfigurations',          1,  0, 30,  0,  0, 'standard',  'Channel shown in each display window');

INSERT INTO nodes (nodeId, nodePath, nodeName, nodeType, arraySize, structsPerDevice,
                   systemParameters, defaultsAllFromZero, accessRights, nodeDescription)
SELECT d.nodeId, d.nodePath, d.nodeName, d.nodeType, d.arraySize, d.structsPerDevice,
       d.systemParameters, d.defaultsAllFromZero, r.accessRights, d.nodeDescription
FROM nodeDef d JOIN rightsProfile r ON r.name = d.rights
ORDER BY d.nodeId;

-- The default of every key, as it holds for every entry of its node; the
-- updates further down give single entries their own values. Types: int
-- (decimal text), bool ("0" or "1"), string.
CREATE TEMP TABLE keyDefault (nodePath TEXT, key TEXT, type TEXT, value TEXT);
INSERT INTO keyDefault VALUES
    ('/configData', 'importedFromSchemaVersion', 'string', 'v0.00.00'),
    ('/configData', 'configName',                'string', 'default'),
    ('/configData', 'configVariant',             'string', ''),

    ('/system/time', 'timeZone',   'string', '0'),
    ('/system/time', 'timeSource', 'int',    '0'),

    ('/system/labelConf', 'labelFormat',                 'string', '0'),
    ('/system/labelConf', 'labelAdditionalFontFamilies', 'string', ''),

    ('/system/alarmSequence', 'frequencyIndication',  'int', '1'),
    ('/system/alarmSequence', 'reportingSequence',    'int', '1'),
    ('/system/alarmSequence', 'collectiveReportMode', 'int', '1'),

    ('/system/hornControl', 'hornNotRetriggerable',        'bool', '0'),
    ('/system/hornControl', 'hornInternal',                'bool', '1'),
    ('/system/hornControl', 'hornPriorityAcknowledgement', 'bool', '0'),
    ('/system/hornControl', 'hornAutomaticAckEnable',      'bool', '0'),
    ('/system/hornControl', 'hornAutomaticAckTime',        'int',  '0'),
    ('/system/hornControl', 'hornMuteAutomaticAckEnable',  'bool', '0'),
    ('/system/hornControl', 'hornMuteAutomaticTime',       'int',  '0'),
    ('/system/hornControl', 'hornAssignmentMask',          'int',  '1'),

    ('/system/deviceErrors', 'blinkCode',               'int',  '1'),
    ('/system/deviceErrors', 'outputToOkLed',           'bool', '1'),
    ('/system/deviceErrors', 'outputToWatchdogRelay',   'bool', '1'),
    ('/system/deviceErrors', 'outputToCollectiveError', 'bool', '0'),
    ('/system/deviceErrors', 'outputToProtocol',        'bool', '0'),
    ('/system/deviceErrors', 'outputToFaultActive',     'bool', '0'),
    ('/system/deviceErrors', 'outputToFaultChannel',    'int',  '0'),

    ('/system/logicFormulas', 'formula', 'string', ''),

    ('/communication/ethernetInterfaces', 'id',               'string', 'ETH0'),
    ('/communication/ethernetInterfaces', 'mode',             'int',    '0'),
    ('/communication/ethernetInterfaces', 'ipAddress',        'string', '192.168.1.100'),
    ('/communication/ethernetInterfaces', 'subNetMask',       'string', '255.255.255.0'),
    ('/communication/ethernetInterfaces', 'gatewayEnabled',   'bool',   '0'),
    ('/communication/ethernetInterfaces', 'gatewayIPAddress', 'string', '0.0.0.0'),
    ('/communication/ethernetInterfaces', 'mtuSelected',      'bool',   '0'),
    ('/communication/ethernetInterfaces', 'mtuSize',          'int',    '1500'),

    ('/communication/ethernetServices', 'dnsEnabled',   'bool',   '0'),
    ('/communication/ethernetServices', 'dnsServer1',   'string', '0.0.0.0'),
    ('/communication/ethernetServices', 'dnsServer2',   'string', '0.0.0.0'),
    ('/communication/ethernetServices', 'ntpEnabled',   'bool',   '0'),
    ('/communication/ethernetServices', 'ntpServer1',   'string', '0.0.0.0'),
    ('/communication/ethernetServices', 'ntpServer2',   'string', '0.0.0.0'),
    ('/communication/ethernetServices', 'ntpPort',      'int',    '123'),
    ('/communication/ethernetServices', 'ntpIntervall', 'int',    '3600'),

    ('/communication/firewall', 'portHttps',    'bool', '1'),
    ('/communication/firewall', 'portHttp',     'bool', '0'),
    ('/communication/firewall', 'portSftp',     'bool', '0'),
    ('/communication/firewall', 'portFtp',      'bool', '0'),
    ('/communication/firewall', 'portNtp',      'bool', '0'),
    ('/communication/firewall', 'portTel',      'bool', '0'),
    ('/communication/firewall', 'port61850',    'bool', '0'),
    ('/communication/firewall', 'portPing',     'bool', '1'),
    ('/communication/firewall', 'iecPortLink1', 'int',  '2404'),
    ('/communication/firewall', 'iecPortLink2', 'int',  '2404'),
    ('/communication/firewall', 'iecPortLink3', 'int',  '2404'),
    ('/communication/firewall', 'iecPortLink4', 'int',  '2404'),

    -- channel: list index of the watched channel in /devices/reportingChannels
    ('/communication/watchdog', 'enabled', 'bool', '0'),
    ('/communication/watchdog', 'timeout', 'int',  '60'),
    ('/communication/watchdog', 'channel', 'int',  '0'),

    ('/communication/serial', 'id',          'int', '3'),
    ('/communication/serial', 'baudrate',    'int', '19200'),
    ('/communication/serial', 'parity',      'int', '0'),
    ('/communication/serial', 'stopbits',    'int', '1'),
    ('/communication/serial', 'transceiver', 'int', '0'),

    ('/protocols/modbus', 'mLinkTyp',        'int',    '0'),
    ('/protocols/modbus', 'mSlaveIdAdr',     'int',    '1'),
    ('/protocols/modbus', 'mIpAddress',      'string', '0.0.0.0'),
    ('/protocols/modbus', 'mPort',           'int',    '502'),
    ('/protocols/modbus', 'mLinkErrTimeout', 'int',    '10'),

    ('/protocols/IEC61850', 'ethernetInterface', 'int', '0'),

    ('/protocols/IEC60870_serverLinks', 'linkType',                   'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'ipAddress',                  'string', '0.0.0.0'),
    ('/protocols/IEC60870_serverLinks', 'port',                       'int',    '2404'),
    ('/protocols/IEC60870_serverLinks', 'redundanceGroup',            'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'linkErrTimeout',             'int',    '30'),
    ('/protocols/IEC60870_serverLinks', 'linkAddress',                'int',    '1'),
    ('/protocols/IEC60870_serverLinks', 'asduAddress',                'int',    '1'),
    ('/protocols/IEC60870_serverLinks', 'originatorAddress',          'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'ioaAddress',                 'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'singleCharacterAcknowledge', 'bool',   '0'),
    ('/protocols/IEC60870_serverLinks', 'unacknowledgedTelegrams',    'int',    '8'),
    ('/protocols/IEC60870_serverLinks', 'maxFollowingObjects',        'int',    '10'),
    ('/protocols/IEC60870_serverLinks', 'resetCountRepBuf',           'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'resetCountRepBufActive',     'bool',   '0'),
    ('/protocols/IEC60870_serverLinks', 'dataClass',                  'int',    '1'),
    ('/protocols/IEC60870_serverLinks', 'linkNormMask',               'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'linkConfirmTimeout',         'int',    '15'),
    ('/protocols/IEC60870_serverLinks', 'acknowledgeSeqTimeoutT1',    'int',    '15'),
    ('/protocols/IEC60870_serverLinks', 'testTelTimeoutT3',           'int',    '20'),
    ('/protocols/IEC60870_serverLinks', 'iecMessageTime',             'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'setTimeLink',                'bool',   '0'),
    ('/protocols/IEC60870_serverLinks', 'linkAddressLength',          'int',    '1'),
    ('/protocols/IEC60870_serverLinks', 'asduAddressLength',          'int',    '2'),
    ('/protocols/IEC60870_serverLinks', 'asduAddressPerLink',         'bool',   '0'),
    ('/protocols/IEC60870_serverLinks', 'originatorAddressActive',    'int',    '0'),
    ('/protocols/IEC60870_serverLinks', 'originatorAddressPerLink',   'bool',   '0'),
    ('/protocols/IEC60870_serverLinks', 'ioaAddressLength',           'int',    '3'),

    ('/protocols/IEC60870_clientLinksGeneral', 'linkErrorTimeout',         'int',  '30'),
    ('/protocols/IEC60870_clientLinksGeneral', 'originatorAddress',        'int',  '0'),
    ('/protocols/IEC60870_clientLinksGeneral', 'maxFollowingObjects',      'int',  '10'),
    ('/protocols/IEC60870_clientLinksGeneral', 'acknowledgeSeqTimeoutT1',  'int',  '15'),
    ('/protocols/IEC60870_clientLinksGeneral', 'acknowledgeTimeoutT2',     'int',  '10'),
    ('/protocols/IEC60870_clientLinksGeneral', 'testTelTimeoutT3',         'int',  '20'),
    ('/protocols/IEC60870_clientLinksGeneral', 'GQCycleTime',              'int',  '0'),
    ('/protocols/IEC60870_clientLinksGeneral', 'GQElapsedTime',            'int',  '0'),
    ('/protocols/IEC60870_clientLinksGeneral', 'GQErrorActive',            'bool', '0'),
    ('/protocols/IEC60870_clientLinksGeneral', 'reportCycleTime',          'int',  '0'),
    ('/protocols/IEC60870_clientLinksGeneral', 'originatorAddressActive',  'int',  '0'),
    ('/protocols/IEC60870_clientLinksGeneral', 'originatorAddressPerLink', 'bool', '0'),

    ('/protocols/IEC60870_clientLinksPerLink', 'linkType',  'int',    '0'),
    ('/protocols/IEC60870_clientLinksPerLink', 'ipAddress', 'string', '0.0.0.0'),
    ('/protocols/IEC60870_clientLinksPerLink', 'port',      'int',    '2404'),

    -- The two object lists share their layout; their template ids differ (below).
    ('/protocols/IEC60870_serverObjects', 'id',                          'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'channelNr',                   'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'channelType',                 'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'asdu',                        'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'ioa',                         'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'type',                        'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'originator',                  'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'linkUse',                     'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'blocked',                     'bool', '0'),
    ('/protocols/IEC60870_serverObjects', 'pulse',                       'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'changeDoubleToSingleCommand', 'bool', '0'),
    ('/protocols/IEC60870_serverObjects', 'spontaneousCause',            'bool', '1'),
    ('/protocols/IEC60870_serverObjects', 'timeCycleCause',              'bool', '0'),
    ('/protocols/IEC60870_serverObjects', 'backgroundScanCause',         'bool', '0'),
    ('/protocols/IEC60870_serverObjects', 'GQActive',                    'bool', '1'),
    ('/protocols/IEC60870_serverObjects', 'GQGroup',                     'int',  '0'),
    ('/protocols/IEC60870_serverObjects', 'mask',                        'int',  '0'),

    -- Group 0 holds the permissions that may import the password hashes.
    ('/auth/groups', 'groupName',   'string', 'administrators'),
    ('/auth/groups', 'permissions', 'int',    '11'),

    ('/devices/deviceConfigurations', 'deviceType',         'int',    '32870'),
    ('/devices/deviceConfigurations', 'extendedDeviceType', 'int',    '0'),
    ('/devices/deviceConfigurations', 'deviceName',         'string', 'Annunciator'),
    ('/devices/deviceConfigurations', 'deviceDil',          'int',    '0'),
    ('/devices/deviceConfigurations', 'deviceStoreState',   'int',    '0'),
    ('/devices/deviceConfigurations', 'devicePresent',      'bool',   '1'),

    -- Options are read from the import file as "deviceOption" + key.
    ('/devices/deviceOptions', 'autoDimming', 'bool', '0'),
    ('/devices/deviceOptions', 'keyLock',     'bool', '0'),
    ('/devices/deviceOptions', 'nightMode',   'bool', '0'),

    ('/devices/reportingChannels', 'reportActive',              'bool',   '1'),
    ('/devices/reportingChannels', 'source',                    'string', '0'),
    ('/devices/reportingChannels', 'label',                     'string', ''),
    ('/devices/reportingChannels', 'labelFormat',               'string', '0'),
    ('/devices/reportingChannels', 'reportingType',             'int',    '1'),
    ('/devices/reportingChannels', 'normallyClosed',            'bool',   '0'),
    ('/devices/reportingChannels', 'debounceTime',              'int',    '10'),
    ('/devices/reportingChannels', 'delayTime',                 'int',    '0'),
    ('/devices/reportingChannels', 'delayOnEdge',               'int',    '0'),
    ('/devices/reportingChannels', 'deflutterCount',            'int',    '0'),
    ('/devices/reportingChannels', 'deflutterTime',             'int',    '0'),
    ('/devices/reportingChannels', 'collectiveReportGroupMask', 'int',    '1'),
    ('/devices/reportingChannels', 'hornActivation',            'int',    '1'),
    ('/devices/reportingChannels', 'repTypeStore',              'int',    '0'),

    ('/devices/functionRelays', 'inverted',             'bool', '0'),
    ('/devices/functionRelays', 'horn',                 'bool', '0'),
    ('/devices/functionRelays', 'horn1',                'bool', '0'),
    ('/devices/functionRelays', 'collectiveReportMask', 'int',  '0'),
    ('/devices/functionRelays', 'alive',                'bool', '0'),
    ('/devices/functionRelays', 'functionInputMask',    'int',  '0'),
    ('/devices/functionRelays', 'protocolControlled',   'bool', '0'),
    ('/devices/functionRelays', 'buttonControlledMask', 'int',  '0'),
    ('/devices/functionRelays', 'buttonMode',           'int',  '1'),
    ('/devices/functionRelays', 'wipeTime',             'int',  '0'),

    ('/devices/buttons', 'label',                 'string', ''),
    ('/devices/buttons', 'labelFormat',           'string', '0'),
    ('/devices/buttons', 'acknowledgeMask',       'int',    '0'),
    ('/devices/buttons', 'resetMask',             'int',    '0'),
    ('/devices/buttons', 'functionTest',          'bool',   '0'),
    ('/devices/buttons', 'lampTest',              'bool',   '0'),
    ('/devices/buttons', 'acknowledgeHorn',       'bool',   '0'),
    ('/devices/buttons', 'acknowledgeHorn1',      'bool',   '0'),
    ('/devices/buttons', 'mute',                  'bool',   '0'),
    ('/devices/buttons', 'unmanned',              'bool',   '0'),
    ('/devices/buttons', 'acknowledgeUnassigned', 'bool',   '0'),
    ('/devices/buttons', 'resetUnassigned',       'bool',   '0'),

    ('/devices/functionInputs', 'acknowledgeMask',       'int',  '0'),
    ('/devices/functionInputs', 'resetMask',             'int',  '0'),
    ('/devices/functionInputs', 'functionTest',          'bool', '0'),
    ('/devices/functionInputs', 'lampTest',              'bool', '0'),
    ('/devices/functionInputs', 'acknowledgeHorn',       'bool', '0'),
    ('/devices/functionInputs', 'acknowledgeHorn1',      'bool', '0'),
    ('/devices/functionInputs', 'mute',                  'bool', '0'),
    ('/devices/functionInputs', 'unmanned',              'bool', '0'),
    ('/devices/functionInputs', 'acknowledgeUnassigned', 'bool', '0'),
    ('/devices/functionInputs', 'resetUnassigned',       'bool', '0'),
    ('/devices/functionInputs', 'delayTime',             'int',  '0'),

    -- input: the channel (list index within the station) the output follows
    ('/devices/relayCards', 'inverted',           'bool', '0'),
    ('/devices/relayCards', 'input',              'int',  '0'),
    ('/devices/relayCards', 'outputParallel',     'bool', '0'),
    ('/devices/relayCards', 'protocolControlled', 'bool', '0'),
    ('/devices/relayCards', 'active',             'bool', '0'),
    ('/devices/relayCards', 'wipeTime',           'int',  '0'),

    ('/devices/analogInputs', 'signalName',               'string', ''),
    ('/devices/analogInputs', 'inputMode',                'int',    '0'),
    ('/devices/analogInputs', 'inputRange',               'int',    '0'),
    ('/devices/analogInputs', 'inputMapping',             'int',    '0'),
    ('/devices/analogInputs', 'evaluationMode',           'int',    '0'),
    ('/devices/analogInputs', 'upperLimit',               'int',    '100'),
    ('/devices/analogInputs', 'lowerLimit',               'int',    '0'),
    ('/devices/analogInputs', 'hysteresis',               'int',    '1'),
    ('/devices/analogInputs', 'inputFilter',              'int',    '0'),
    ('/devices/analogInputs', 'initActivation',           'bool',   '0'),
    ('/devices/analogInputs', 'userOffset',               'int',    '0'),
    ('/devices/analogInputs', 'userGain',                 'int',    '1'),
    ('/devices/analogInputs', 'sensorValueDisplayEnable', 'bool',   '0'),
    ('/devices/analogInputs', 'sensorUnit',               'string', ''),
    ('/devices/analogInputs', 'sensorValueAtLowLimit',    'int',    '0'),
    ('/devices/analogInputs', 'sensorValueAtHighLimit',   'int',    '100'),
    ('/devices/analogInputs', 'transmitTriggerDelta',     'int',    '1'),

    -- Colours are codes of 0 to 15; 0 is dark.
    ('/devices/ledColors', 'ledOperOff',   'int', '0'),
    ('/devices/ledColors', 'ledOperOn',    'int', '1'),
    ('/devices/ledColors', 'ledFaultOff',  'int', '0'),
    ('/devices/ledColors', 'ledFaultOn',   'int', '1'),
    ('/devices/ledColors', 'ledFauBliOff', 'int', '0'),
    ('/devices/ledColors', 'ledFauBliOn',  'int', '1'),
    ('/devices/ledColors', 'ledDoubOff',   'int', '0'),
    ('/devices/ledColors', 'ledDoubOn',    'int', '1'),
    ('/devices/ledColors', 'ledDoubIpOff', 'int', '0'),
    ('/devices/ledColors', 'ledDoubIpOn',  'int', '1'),
    ('/devices/ledColors', 'ledDoubFpOff', 'int', '0'),
    ('/devices/ledColors', 'ledDoubFpOn',  'int', '1'),
    ('/devices/ledColors', 'ledInvalid',   'int', '0'),

    ('/devices/buttonColors', 'butOperOff',   'int', '0'),
    ('/devices/buttonColors', 'butOperOn',    'int', '1'),
    ('/devices/buttonColors', 'butFaultOff',  'int', '0'),
    ('/devices/buttonColors', 'butFaultOn',   'int', '1'),
    ('/devices/buttonColors', 'butFauBliOff', 'int', '0'),
    ('/devices/buttonColors', 'butFauBliOn',  'int', '1'),

    -- assignedChannel: the channel (list index within the station) of the window
    ('/devices/windowConfigurations', 'assignedChannel', 'int', '0');

-- The client objects have the layout of the server objects.
INSERT INTO keyDefault
SELECT '/protocols/IEC60870_clientObjects', key, type, value
FROM keyDefault WHERE nodePath = '/protocols/IEC60870_serverObjects';

-- Every entry a node stores: entry 0 alone for defaults copied from entry 0
-- and for nodes of one entry, else arraySize (system) or structsPerDevice
-- (device) entries.
WITH RECURSIVE entry(listIndex) AS (
    SELECT 0
    UNION ALL
    SELECT listIndex + 1 FROM entry
    WHERE listIndex + 1 < (SELECT max(max(arraySize), max(structsPerDevice)) FROM nodes)
)
INSERT INTO dataItems (nodeId, listIndex, key, value, type, transactionLock)
SELECT n.nodeId, e.listIndex, d.key, d.value, d.type, 0
FROM keyDefault d
JOIN nodes n ON n.nodePath = d.nodePath
JOIN entry e ON e.listIndex < CASE
        WHEN n.defaultsAllFromZero = 1 THEN 1
        WHEN n.systemParameters = 1 THEN max(n.arraySize, 1)
        ELSE max(n.structsPerDevice, 1) END
ORDER BY n.nodeId, e.listIndex, d.rowid;

-- Entries with values of their own.
CREATE TEMP TABLE entryValue (nodePath TEXT, listIndex INTEGER, key TEXT, value TEXT);
INSERT INTO entryValue VALUES
    ('/communication/ethernetInterfaces', 1, 'id',        'ETH1'),
    ('/communication/ethernetInterfaces', 1, 'ipAddress', '192.168.2.100'),
    -- Serial interface 0 is the one with id 3, interface 1 the one with id 5.
    ('/communication/serial', 1, 'id', '5'),
    ('/system/hornControl', 1, 'hornAssignmentMask', '2'),
    ('/protocols/IEC60870_clientObjects', 0, 'id', '1000000'),
    ('/auth/groups', 1, 'groupName',   'users'),
    ('/auth/groups', 1, 'permissions', '1'),
    -- Buttons 0 to 4 come with a function each; button 5 is free.
    ('/devices/buttons', 0, 'label', 'Acknowledge'),
    ('/devices/buttons', 0, 'acknowledgeMask', '7'),
    ('/devices/buttons', 0, 'acknowledgeHorn', '1'),
    ('/devices/buttons', 0, 'acknowledgeHorn1', '1'),
    ('/devices/buttons', 1, 'label', 'Reset'),
    ('/devices/buttons', 1, 'resetMask', '7'),
    ('/devices/buttons', 2, 'label', 'Lamp test'),
    ('/devices/buttons', 2, 'lampTest', '1'),
    ('/devices/buttons', 3, 'label', 'Function test'),
    ('/devices/buttons', 3, 'functionTest', '1'),
    ('/devices/buttons', 4, 'label', 'Mute'),
    ('/devices/buttons', 4, 'mute', '1');

-- /auth/groups stores two entries although it has no fixed count.
INSERT INTO dataItems (nodeId, listIndex, key, value, type, transactionLock)
SELECT n.nodeId, 1, d.key, d.value, d.type, 0
FROM keyDefault d JOIN nodes n ON n.nodePath = d.nodePath
WHERE d.nodePath = '/auth/groups';

UPDATE dataItems SET value = (
    SELECT v.value FROM entryValue v JOIN nodes n ON n.nodePath = v.nodePath
    WHERE n.nodeId = dataItems.nodeId AND v.listIndex = dataItems.listIndex AND v.key = dataItems.key)
WHERE EXISTS (
    SELECT 1 FROM entryValue v JOIN nodes n ON n.nodePath = v.nodePath
    WHERE n.nodeId = dataItems.nodeId AND v.listIndex = dataItems.listIndex AND v.key = dataItems.key);

-- Values that follow from the list index.
UPDATE dataItems SET value = CAST(listIndex + 1 AS TEXT)
WHERE key = 'blinkCode'
  AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '/system/deviceErrors');
UPDATE dataItems SET value = CAST(listIndex AS TEXT)
WHERE (key = 'input' AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '/devices/relayCards'))
   OR (key = 'assignedChannel'
       AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '/devices/windowConfigurations'));

-- Horn 2 has no retrigger setting of its own.
DELETE FROM dataItems
WHERE key = 'hornNotRetriggerable' AND listIndex > 0
  AND nodeId = (SELECT nodeId FROM nodes WHERE nodePath = '/system/hornControl');

DROP TABLE entryValue;
DROP TABLE keyDefault;
DROP TABLE nodeDef;
DROP TABLE rightsProfile;

COMMIT;
