// What differs between the programs that use ConfigDatabase.
//
// Each program builds its ConfigDatabase objects with its own profile:
//   busyTimeoutMs       how long a statement waits for another process's
//                       lock before it fails.
//   reopenOnDemand      Datagate keeps no connection between requests: the
//                       rights checks, setValueByPathInTransaction and the
//                       default operations open `databasePath` when the
//                       object is closed and (all but
//                       checkAccesRightsToNodePath) close it when they end.
//   structNodesPrepareFailure
//                       the text in front of the engine message when
//                       getStructNodes cannot prepare its statement
//                       (Emittra words it differently).
#pragma once

struct DatabaseProfile {
    int busyTimeoutMs;
    bool reopenOnDemand;
    const char* structNodesPrepareFailure;
};

inline constexpr DatabaseProfile kLinewardProfile{2, false, "Failed to prepare command: "};
inline constexpr DatabaseProfile kIngestraProfile{2, false, "Failed to prepare command: "};
inline constexpr DatabaseProfile kEmittraProfile{30000, false, "Failed to prepare: "};
inline constexpr DatabaseProfile kDatagateProfile{2, true, "Failed to prepare command: "};
