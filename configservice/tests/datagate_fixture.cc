/*
 * Builds two database files and a session table in a temporary directory and runs requests against
 * them without a socket. run adds the session id and action, post serialises the request, and
 * postBody feeds the bytes through a reader into handleRequest and keeps the reply text and the
 * process decision. Answer then takes that text apart for the tests.
 */
#include "configservice/tests/datagate_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>

// Node 3 differs on purpose of coverage: its rights are the text '13' and its description is NULL,
// where the other rows have a number and a text.
const char* const kFixtureNodes = R"(
INSERT INTO nodes VALUES (1, '/devices/deviceConfigurations', 'deviceConfigurations', 1, 0, 1, 0, 0, 13, 'device types');
INSERT INTO nodes VALUES (2, '/devices/buttons', 'buttons', 1, 0, 4, 0, 1, 13, 'buttons');
INSERT INTO nodes VALUES (3, '/system/network', 'network', 1, 3, 0, 1, 0, '13', NULL);
INSERT INTO nodes VALUES (4, '/system/readOnly', 'readOnly', 1, 1, 0, 1, 0, 5, 'read only');
INSERT INTO nodes VALUES (5, '/system/hidden', 'hidden', 1, 1, 0, 1, 0, 0, 'hidden');
)";

const char* const kFixtureDefaults = R"(
INSERT INTO dataItems VALUES (1, 0, 'deviceType', '0', 'uint16', 0);
INSERT INTO dataItems VALUES (1, 0, 'extendedDeviceType', '0', 'uint16', 0);
INSERT INTO dataItems VALUES (2, 0, 'colour', 'red', 'text', 0);
INSERT INTO dataItems VALUES (3, 0, 'ip', '192.168.0.10', 'ipv4', 0);
INSERT INTO dataItems VALUES (3, 0, 'port', 502, 'uint16', 0);
INSERT INTO dataItems VALUES (4, 0, 'serial', 'A1', 'text', 0);
)";

// rfind from position 0 can match only at the start, so the same words later in a reply do not
// count.
bool Answer::isError() const {
    return text.rfind("Status: 400\r\n", 0) == 0;
}

nlohmann::json Answer::json() const {
    std::size_t start = text.find("\n\n");
    if (start == std::string::npos) throw std::runtime_error("no header end in: " + text);
    return nlohmann::json::parse(text.substr(start + 2));
}

// An ok reply gives the empty string, so a test expecting a code fails with a plain mismatch.
std::string Answer::errorCode() const {
    return isError() ? json()["error"]["err_code"].get<std::string>() : "";
}

// The members are initialised in declaration order: the paths need dir, and service binds
// references to the two database objects, so it comes last.
DatagateFixture::DatagateFixture(const std::string& configSql)
    : configPath(dir.file("ZelConfig.db")),
      defaultsPath(dir.file("ZelConfigDefaultValues.db")),
      sessionPath(dir.file("cgiSessionTable")),
      service{configDb, defaultValueDb, configPath, defaultsPath, sessionPath} {
    createTestDatabase(defaultsPath, std::string(kFixtureNodes) + kFixtureDefaults);
    createTestDatabase(configPath, std::string(kFixtureNodes) + configSql);
    configDb.setDatabasePath(configPath);
    defaultValueDb.setDatabasePath(defaultsPath);
    writeStandardSessions();
}

void DatagateFixture::writeSessions(const std::string& text) {
    std::ofstream(sessionPath, std::ios::trunc) << text;
}

// The last field is the permissions: 11 for the administrator, 1 for the user.
void DatagateFixture::writeStandardSessions() {
    writeSessions(std::string(kAdminSid) + ":7:11\n" + kUserSid + ":3:1\n");
}

// An explicit length may disagree with the body, and a null method reaches the handler as an
// absent one.
Answer DatagateFixture::postBody(const std::string& body, const char* method, const char* length) {
    const std::string lengthText = std::to_string(body.size());
    std::size_t offset = 0;
    // Hands out the body the way FCGX_GetLine does.
    LineReader reader = [&](char* buffer, int size) {
        if (offset >= body.size()) return false;
        int n = 0;
        // One byte is kept for the NUL: a ten-byte line read with size 11 arrives in one piece.
        while (n < size - 1 && offset < body.size()) {
            char c = body[offset++];
            buffer[n++] = c;
            if (c == '\n') break;
        }
        buffer[n] = '\0';
        return true;
    };
    Reply out;
    Answer answer;
    answer.endsProcess =
        handleRequest(service, method, length ? length : lengthText.c_str(), reader, out) == AfterRequest::EndProcess;
    answer.text = out.text();
    return answer;
}

Answer DatagateFixture::post(const nlohmann::json& request) {
    return postBody(request.dump());
}

// The request is a copy, so adding the two keys leaves the caller's object alone; keys of the same
// name are overwritten.
Answer DatagateFixture::run(const std::string& action, nlohmann::json request, const std::string& sid) {
    request["sid"] = sid;
    request["action"] = action;
    return post(request);
}

std::vector<std::string> DatagateFixture::configRows(const std::string& sql) const {
    return queryRows(configPath, sql);
}
