// The archiver (KVO/7z under the working directory) as Ingestra runs it:
// unpacking uploaded projects and read-back device archives (the SHA-256
// listing of unpacked files is listArchiveHashes of configdb/hash_list.h).
//
// Archives are outside input. Before anything is unpacked the archive's
// listing is read, and an archive is refused when an entry is a link, has an
// absolute path or a ".." component; after unpacking, a link found in the
// directory refuses it as well. So nothing is written outside the directory
// and no entry writes through a link. The same listing bounds what unpacking
// may write: an archive whose entries together declare more than
// kMaxUnpackedBytes, or that holds more than kMaxArchiveEntries entries, is
// refused before anything is unpacked. Real project files and device
// archives hold about ten files of some hundred kilobytes.
//
// The password of packed project files reaches the archiver on its standard
// input only (it asks for it when it meets an encrypted entry); it never
// stands in an argument vector, so the printed command lines hold none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint64_t kMaxUnpackedBytes = uint64_t{256} << 20;  // 256 MiB
constexpr int kMaxArchiveEntries = 1000;

struct ArchiverRun {
    std::vector<std::string> argv;  // as printed after "unzipCmd: "
    int status = 0;                 // 0 success; refused archives read 2
    std::string refusal;            // why the archive was refused, or ""
};

// The archiver program of the working directory w.
std::string archiverPath(const std::string& workingDirectory);

// Unpacks `archive` into `directory` ("e": without folders when `flat`, "x"
// with them), answering -y to every question. `password`, when given, is
// written to the archiver's standard input; otherwise that is /dev/null.
// Writes "unzipCmd: " and the command line to standard output first.
ArchiverRun unpackArchive(const std::string& archiver, const std::string& archive,
                          const std::string& directory, bool flat,
                          const std::optional<std::string>& password);

// True when every entry of the listing (7z l -slt) is safe to unpack and the
// entries stay within the bounds above. `reason` gets the first offending
// entry, or the bound that the entries pass.
bool listingIsSafe(const std::string& listing, std::string& reason);

