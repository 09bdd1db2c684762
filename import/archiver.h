// The archiver (KVO/7z under the working directory) as Ingestra runs it:
// unpacking uploaded projects and read-back device archives (the SHA-256
// listing of unpacked files is listArchiveHashes of configdb/hash_list.h).
//
// Archives are outside input. Before anything is unpacked the archive's
// listing is read, and an archive is refused when an entry is a link, has an
// absolute path or a ".." component; after unpacking, a link found in the
// directory refuses it as well. So nothing is written outside the directory
// and no entry writes through a link. The same listing bounds what unpacking
// may write: an archive of another kind than the one asked for (the archiver
// also opens single-stream files, which declare no size or a wrong one), an
// entry without a declared size or larger than the XML bound
// (maxXmlFileBytes, common/xml_bound.h), entries that together declare more
// than kMaxUnpackedBytes, or more than kMaxArchiveEntries entries: each is
// refused before anything is unpacked. Whatever a header declares, the
// archiver unpacks with a file-size limit at the XML bound; an unpacking that
// fails (a damaged entry, the limit reached, a link) leaves the directory
// empty. What it unpacks is no more open than the working folder's files
// (kWorkingFileMask, common/file_modes.h), whatever modes the archive
// stores. Real project files and device archives hold about ten files of some
// hundred kilobytes.
//
// The password of packed project files reaches the archiver on its standard
// input only (it asks for it when it meets an encrypted entry); it never
// stands in an argument vector, so the printed command lines hold none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint64_t kMaxUnpackedBytes = uint64_t{64} << 20;  // 64 MiB
constexpr int kMaxArchiveEntries = 1000;

// The kinds Ingestra unpacks: packed project files and device archives.
enum class ArchiveKind { Zip, SevenZip };

struct ArchiverRun {
    std::vector<std::string> argv;  // as printed after "unzipCmd: "
    int status = 0;                 // 0 success; refused archives read 2
    std::string refusal;            // why the archive was refused, or ""
};

// "Refused: " and the refusal as the line that reports it: it names an entry
// of the archive, so it is escaped and cut as a client's text is
// (messageForLog, common/log_text.h).
std::string refusalLine(const std::string& refusal);

// The archiver program of the working directory w.
std::string archiverPath(const std::string& workingDirectory);

// Unpacks `archive`, which must be of `kind`, into `directory` ("e": without
// folders when `flat`, "x" with them), answering -y to every question.
// `password`, when given, is written to the archiver's standard input;
// otherwise that is /dev/null. Writes "unzipCmd: " and the command line to
// standard output first; the archiver's errors reach standard error as one
// line (messageForLog, common/log_text.h), its output is not passed on.
ArchiverRun unpackArchive(const std::string& archiver, const std::string& archive, ArchiveKind kind,
                          const std::string& directory, bool flat,
                          const std::optional<std::string>& password);

// True when the listing (7z l -slt) is of an archive of `kind` and every
// entry is safe to unpack and within the bounds above. `reason` gets the
// kind, the first offending entry, or the bound that the entries pass.
bool listingIsSafe(const std::string& listing, ArchiveKind kind, std::string& reason);

