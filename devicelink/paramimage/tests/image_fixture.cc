/*
 * Turns value rows into SQL, writes it to database files in a temporary directory and loads the
 * image from there. Node inserts come before row inserts, because each row finds its node id
 * through a subquery on the path. The constructor makes the directories but no database, so a test
 * starts with both files missing. Each load replaces the errors kept from the one before.
 */
#include "devicelink/paramimage/tests/image_fixture.h"

#include <sys/stat.h>

namespace paramimage::testing {
namespace {

// Exactly one of the two counts is nonzero in each table entry: structsPerDevice for a list that
// grows with the stations, arraySize for a list of fixed length.
struct NodeDef {
    const char* path;
    int structsPerDevice;
    int arraySize;
};
constexpr NodeDef kNodes[] = {
    {kDevices, 1, 0},      {kChannels, 48, 0},   {kRelays, 4, 0},       {kRelayCards, 40, 0},
    {kButtons, 6, 0},      {kInputs, 4, 0},      {kButtonColors, 6, 0}, {kLedColors, 48, 0},
    {kWindows, 30, 0},     {kAlarm, 0, 1},       {kHorns, 0, 2},        {kSerial, 0, 2},
    {kModbus, 0, 1},
};

// Doubles each quote inside the text, so it's becomes 'it''s'.
std::string sqlText(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string nodeIdOf(const std::string& path) {
    return "(SELECT nodeId FROM nodes WHERE nodePath = " + sqlText(path) + ")";
}

}  // namespace

std::string imageNodesSql(const std::string& without) {
    std::string sql;
    int id = 1;
    for (const NodeDef& n : kNodes) {
        // Counted up before the skip, so leaving a node out does not renumber the others.
        ++id;
        if (without == n.path) continue;
        std::string path = n.path;
        std::string name = path.substr(path.rfind('/') + 1);
        sql += "INSERT INTO nodes VALUES (" + std::to_string(id) + ", " + sqlText(path) + ", " +
               sqlText(name) + ", 1, " + std::to_string(n.arraySize) + ", " +
               std::to_string(n.structsPerDevice) + ", " + (n.arraySize ? "1" : "0") +
               ", 0, 15, '');\n";
    }
    return sql;
}

std::string rowsSql(const std::vector<Row>& rows) {
    std::string sql;
    for (const Row& r : rows)
        sql += "INSERT INTO dataItems VALUES (" + nodeIdOf(r.node) + ", " + std::to_string(r.index) +
               ", " + sqlText(r.key) + ", " + sqlText(r.value) + ", 'string', " +
               std::to_string(r.lock) + ");\n";
    return sql;
}

// Entry s stands at position s, which lets a test replace a row by its list index.
std::vector<Row> stations(int n) {
    std::vector<Row> rows;
    for (int s = 0; s < n; ++s) rows.push_back({kDevices, s, "deviceType", "1"});
    return rows;
}

ImageFixture::ImageFixture() {
    ::mkdir((dir.path() + "/KVO").c_str(), 0755);
    ::mkdir((dir.path() + "/KVO/cfg").c_str(), 0755);
}

void ImageFixture::config(const std::vector<Row>& rows, const std::string& withoutNode) {
    createTestDatabase(configPath(), imageNodesSql(withoutNode) + rowsSql(rows));
}

void ImageFixture::defaults(const std::vector<Row>& rows) {
    createTestDatabase(defaultsPath(), imageNodesSql() + rowsSql(rows));
}

LoadedImage ImageFixture::load(const DatabaseProfile& profile) {
    std::ostringstream err;
    LoadedImage img = loadParameterImage(InstallPaths{base()}, err, profile);
    errors = err.str();
    return img;
}

}  // namespace paramimage::testing
