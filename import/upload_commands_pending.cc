// -q, -r and -z: not yet built.
#include "common/text_error.h"
#include "import/ingestra_run.h"

// A program can link this file or import/upload_check.cc, not both, because each defines
// IngestraRun::checkUpload.
void IngestraRun::checkUpload(const std::string&, const std::string&, const std::string&) {
    throw TextError("-q is not available yet");
}
void IngestraRun::importProject(const std::string&) { throw TextError("-r is not available yet"); }
void IngestraRun::importArchive(const std::string&) { throw TextError("-z is not available yet"); }
