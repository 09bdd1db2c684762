/*
 * Rewrites the log and then unlinks the old files; neither a log that cannot be opened nor a file
 * that is already gone stops the rest.
 */
#include "devicelink/paramimage/read_out_files.h"

#include <unistd.h>

#include <cstdio>

#include "common/file_modes.h"

namespace paramimage {

void clearReadOutFiles(const InstallPaths& paths, Clock& clock) {
    std::tm now{};
    int ms = 0;
    clock.localTime(now, ms);
    if (std::FILE* f = fopenWorkingFile(paths.tmp("comm3.log"), "w")) {
        // tm_mon counts from 0 and tm_year from 1900; milliseconds are cut to hundredths, so 987
        // prints as 98.
        std::fprintf(f, "%02d.%02d.%04d %02d:%02d:%02d,%02d \r\n", now.tm_mday, now.tm_mon + 1,
                     now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec, ms / 10);
        std::fputs("\"alte konfiguration von RVLP loeschen.\" \r\n", f);
        std::fclose(f);
    }
    for (const char* name : {"device_rvlp_new.xml", "device1_rvlp_new.xml", "device2_rvlp_new.xml",
                             "device3_rvlp_new.xml"})
        ::unlink(paths.cfg(name).c_str());
    ::unlink(archiveFromModule(paths).c_str());
}

}  // namespace paramimage
