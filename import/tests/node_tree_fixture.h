// A small node tree for the import tests, the same in both database files.
//
//   1  /devices/deviceConfigurations  1 per device
//   2  /devices/buttons               4 per device, defaults from entry 0
//   3  /devices/relayCards            4 per device, defaults entry by entry
//   4  /devices/locked                4 per device, read only for group 1
//   10 /system/time                   one entry (no counts)
//   11 /system/logicFormulas          4 entries, defaults from entry 0
//   12 /auth/hash, 13 /protocols/snmpv3Hash   writable only for group bit 3
//   14 /auth/groups
// Rights: read and write (3) for group bit 0 unless said.
#pragma once

inline const char* const kImportNodesSql = R"(
INSERT INTO nodes VALUES (1, '/devices/deviceConfigurations', 'deviceConfigurations', 1, 0, 1, 0, 0, 3, '');
INSERT INTO nodes VALUES (2, '/devices/buttons', 'buttons', 1, 0, 4, 0, 1, 3, '');
INSERT INTO nodes VALUES (3, '/devices/relayCards', 'relayCards', 1, 0, 4, 0, 0, 3, '');
INSERT INTO nodes VALUES (4, '/devices/locked', 'locked', 1, 0, 4, 0, 0, 1, '');
INSERT INTO nodes VALUES (10, '/system/time', 'time', 1, 0, 0, 1, 0, 3, '');
INSERT INTO nodes VALUES (11, '/system/logicFormulas', 'logicFormulas', 1, 4, 0, 1, 1, 3, '');
INSERT INTO nodes VALUES (12, '/auth/hash', 'hash', 1, 0, 0, 1, 0, 192, '');
INSERT INTO nodes VALUES (13, '/protocols/snmpv3Hash', 'snmpv3Hash', 1, 0, 0, 1, 0, 192, '');
INSERT INTO nodes VALUES (14, '/auth/groups', 'groups', 1, 0, 0, 1, 0, 3, '');
)";

// Defaults: buttons label/colour at entry 0, relay cards per entry, time, a
// formula, an empty hash.
inline const char* const kImportDefaultsSql = R"(
INSERT INTO dataItems VALUES (1, 0, 'deviceType', '0', 'int', 0);
INSERT INTO dataItems VALUES (1, 0, 'devicePresent', '0', 'int', 0);
INSERT INTO dataItems VALUES (2, 0, 'label', 'btn', 'string', 0);
INSERT INTO dataItems VALUES (2, 0, 'color', '1', 'int', 0);
INSERT INTO dataItems VALUES (3, 0, 'mode', 'm0', 'string', 0);
INSERT INTO dataItems VALUES (3, 1, 'mode', 'm1', 'string', 0);
INSERT INTO dataItems VALUES (3, 2, 'mode', 'm2', 'string', 0);
INSERT INTO dataItems VALUES (3, 3, 'mode', 'm3', 'string', 0);
INSERT INTO dataItems VALUES (10, 0, 'zone', 'UTC', 'string', 0);
INSERT INTO dataItems VALUES (10, 0, 'ntp', '0', 'int', 0);
INSERT INTO dataItems VALUES (11, 0, 'formula', '', 'string', 0);
INSERT INTO dataItems VALUES (12, 0, 'value', '', 'string', 0);
)";
