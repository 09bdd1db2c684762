// Preparing a parameter read-out: comm3.log starts again with the time and
// one line, and the files of the previous read-out go (the device files
// device_rvlp_new.xml, device1..3_rvlp_new.xml in KVO/cfg and
// device_from_rvlp.7z in KVO/tmp), so nothing of an older read-out can be
// taken for the new one. The read-out image is the caller's to clear.
#pragma once

#include "common/clock.h"
#include "devicelink/paramimage/tool_runs.h"

namespace paramimage {

// comm3.log holds two lines, each with a blank before its CR LF end:
// "DD.MM.YYYY HH:MM:SS,cc " and "\"alte konfiguration von RVLP loeschen.\" ".
void clearReadOutFiles(const InstallPaths& paths, Clock& clock);

}  // namespace paramimage
