// Writing one exported XML document to its file.
//
// A target that others read replaces an earlier file only when complete and
// synced, through a file of this run's own, and keeps its mode
// (common/file_replacement.h). A working file of a packed export goes
// straight into the fresh folder that only this run fills and whose files
// the archiver reads once the run has written them all, created no more open
// than the folder's configuration may be (kWorkingFileMode,
// common/file_modes.h); a run that fails leaves the folder to the next
// one, which makes it anew.
// A document whose file (line feeds as CR LF) would be larger than an import
// reads (maxXmlFileBytes, common/xml_bound.h) is not written at all: the
// export fails rather than report success for a file that no import takes.
// Failures are ExportFailure lines "cannot write <path>: <reason>".
#pragma once

#include <string>
#include <string_view>

enum class ExportFile { Target, Working };

void writeExportFile(const std::string& path, std::string_view document,
                     ExportFile kind = ExportFile::Target);
