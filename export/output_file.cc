/*
 * Checks the size a finished document will have on disk and then writes it. The size is worked out
 * from the text before either writer runs, so a document that is too large leaves the disk
 * untouched. The kind picks the writer, and both report a failure through the same error text.
 */
#include "export/output_file.h"

#include <algorithm>
#include <cstdint>

#include "common/file_modes.h"
#include "common/text_file.h"
#include "common/xml_bound.h"
#include "export/export_failure.h"

namespace {

// The size of the file that `document` makes: every LF goes out as CR LF.
uint64_t exportedFileBytes(std::string_view document) {
    // "a\nb\n" has 4 characters and 2 line feeds, which makes 6 bytes.
    return document.size() + static_cast<uint64_t>(std::count(document.begin(), document.end(), '\n'));
}

}  // namespace

void writeExportFile(const std::string& path, std::string_view document, ExportFile kind) {
    const uint64_t bytes = exportedFileBytes(document);
    if (bytes > maxXmlFileBytes())
        throw outputFileFailure(path + ": the file of " + std::to_string(bytes) +
                                " bytes would be larger than the " +
                                std::to_string(maxXmlFileBytes()) + " bytes an import reads");
    std::string error;
    const bool written = kind == ExportFile::Target ? replaceTextFile(path, document, error)
                                                    : writeTextFile(path, document, error, kWorkingFileMode);
    if (!written) throw outputFileFailure(error);
}
