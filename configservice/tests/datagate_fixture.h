// A Datagate working on real database files in a temporary directory, with
// requests run through the whole request handler (everything but the
// FastCGI socket).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "configdb/config_database.h"
#include "configdb/testing/test_database.h"
#include "configservice/reply.h"
#include "configservice/request_handler.h"
#include "configservice/service.h"

// Node tree of the fixture. Access rights 13: user group bit 0 reads, bit 1
// reads and writes, so a user (1) may read and an administrator (11) write.
// readOnly (5) is read-only for both; hidden (0) is closed to everybody.
extern const char* const kFixtureNodes;
// Defaults: deviceConfigurations (1 per device), buttons (4 per device, one
// row copied to every entry), network and readOnly (system nodes).
extern const char* const kFixtureDefaults;

inline constexpr const char* kUserSid = "userSessionId0123456789abcdefABC";
inline constexpr const char* kAdminSid = "adminSessionId0123456789abcdefAB";

struct Answer {
    std::string text;     // the bytes written
    bool endsProcess = false;
    bool isError() const;
    nlohmann::json json() const;  // the JSON after the header lines
    std::string errorCode() const;
};

class DatagateFixture {
public:
    // `configSql`: rows for the configuration database besides the nodes.
    explicit DatagateFixture(const std::string& configSql = "");

    // The session table as the web gateway writes it: user and admin lines.
    void writeSessions(const std::string& text);
    void writeStandardSessions();

    Answer post(const nlohmann::json& request);
    Answer postBody(const std::string& body, const char* method = "POST", const char* length = nullptr);
    // `request` plus "sid" (admin unless told) and "action".
    Answer run(const std::string& action, nlohmann::json request = nlohmann::json::object(),
               const std::string& sid = kAdminSid);

    // Rows of a query on the configuration database, columns joined by '|'.
    std::vector<std::string> configRows(const std::string& sql) const;

    TempDirectory dir;
    std::string configPath;
    std::string defaultsPath;
    std::string sessionPath;
    ConfigDatabase configDb{kDatagateProfile};
    ConfigDatabase defaultValueDb{kDatagateProfile};
    Service service;
};
