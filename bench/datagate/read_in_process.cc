// Datagate's own share of one read, without lighttpd and FastCGI:
//
//     bench_datagate_in_process BASE SID NODE_PATH ROUNDS
//
// BASE is an installation tree with its session table. Prints, in
// microseconds per read (median of ROUNDS), one line each:
//   request   the whole request handler: body parse, session check, rights
//             on the default-value database, the read and its reply text
//   action    the read action alone: rows and reply text
//   rows      the bare row read: the prepared query stepped over the rows
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "common/install_paths.h"
#include "configdb/config_database.h"
#include "configdb/statement.h"
#include "configservice/read_actions.h"
#include "configservice/request_handler.h"
#include "configservice/startup.h"

namespace {

double medianMicros(int rounds, const std::function<void()>& run) {
    std::vector<double> times;
    run();  // warm: connections opened, statements prepared
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s BASE SID NODE_PATH ROUNDS\n", argv[0]);
        return 2;
    }
    tuneDatabaseEngine();  // as Datagate does
    const std::string sid = argv[2], nodePath = argv[3];
    const int rounds = static_cast<int>(toInt32(argv[4]));
    ConfigDatabase configDb(kDatagateProfile), defaultValueDb(kDatagateProfile);
    Service service{configDb, defaultValueDb, kConfigDbFile, kDefaultValueDbFile};
    configDb.setDatabasePath(service.configDbPath);
    defaultValueDb.setDatabasePath(service.defaultValueDbPath);

    const std::string body = "{\"sid\":\"" + sid + "\",\"action\":\"getDataByNodePath\",\"nodePath\":\"" + nodePath + "\"}";
    const std::string length = std::to_string(body.size());
    std::size_t replyBytes = 0;
    const double request = medianMicros(rounds, [&] {
        std::size_t offset = 0;
        LineReader reader = [&](char* buffer, int size) {
            if (offset >= body.size()) return false;
            const std::size_t n = std::min(body.size() - offset, static_cast<std::size_t>(size - 1));
            std::copy_n(body.data() + offset, n, buffer);
            buffer[n] = '\0';
            offset += n;
            return true;
        };
        Reply out;
        handleRequest(service, "POST", length.c_str(), reader, out);
        replyBytes = out.text().size();
    });
    const double action = medianMicros(rounds, [&] {
        std::string text;
        getDataByNodePath(configDb, text, nodePath, 3);
    });
    const std::string nodeId = [&] {
        configDb.openIfClosed();
        std::string id = configDb.getNodeId(nodePath);
        configDb.closeDatabase();
        return id;
    }();
    std::size_t rows = 0;
    const double bare = medianMicros(rounds, [&] {
        configDb.openIfClosed();
        Statement st(configDb,
                     "select listIndex, key, value from dataItems where (transactionLock = 0 or "
                     "transactionLock = 7) and nodeId = ?;",
                     "Failed to fetch data: ");
        st.bind("i", {nodeId});
        rows = 0;
        while (st.next()) {
            st.columnInt(0);
            st.columnText(1);
            st.columnText(2);
            ++rows;
        }
        st.finalize();
        configDb.closeDatabase();
    });
    std::printf("request %.1f\naction %.1f\nrows %.1f\nrow_count %zu\nreply_bytes %zu\n", request, action, bare, rows,
                replyBytes);
    return 0;
}
