// What differs between the programs that use ConfigDatabase.
//
// Each program builds its ConfigDatabase objects with its own profile:
//   busyTimeoutMs       how long a statement waits for another process's
//                       lock before it fails.
//   reopenOnDemand      Datagate's objects are closed between requests: the
//                       rights checks, setValueByPathInTransaction and the
//                       default operations open `databasePath` when the
//                       object is closed and (all but
//                       checkAccesRightsToNodePath) close it when they end.
//   keepsStatements     a statement text, once prepared, stays prepared with
//                       the open connection for the next user of the same
//                       text (reset, bindings cleared); closing finalizes
//                       them. Ingestra, Emittra and Lineward run the same few
//                       texts for every value.
//   keepsConnection     closing keeps the engine connection and its prepared
//                       statements aside (any open transaction rolled back,
//                       every statement reset, so no lock is held), and the
//                       next open of the same path takes it up again while
//                       the file there is unchanged since the connection's
//                       own last use. Datagate: it opens both files on
//                       nearly every request.
//   structNodesPrepareFailure
//                       the text in front of the engine message when
//                       getStructNodes cannot prepare its statement
//                       (Emittra words it differently).
#pragma once

struct DatabaseProfile {
    int busyTimeoutMs;
    bool reopenOnDemand;
    bool keepsStatements;
    bool keepsConnection;  // implies keepsStatements
    const char* structNodesPrepareFailure;
};

// An export waits this long for another program's lock. Lineward's
// parameter write reads its image from the state the exporter reads, so it
// waits as long.
inline constexpr int kExportBusyTimeoutMs = 30000;

inline constexpr DatabaseProfile kLinewardProfile{kExportBusyTimeoutMs, false, true, false,
                                                  "Failed to prepare command: "};
inline constexpr DatabaseProfile kIngestraProfile{2, false, true, false, "Failed to prepare command: "};
inline constexpr DatabaseProfile kEmittraProfile{kExportBusyTimeoutMs, false, true, false, "Failed to prepare: "};
inline constexpr DatabaseProfile kDatagateProfile{2, true, true, true, "Failed to prepare command: "};
