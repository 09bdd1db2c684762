// The checksum list: file name -> lower-case hexadecimal SHA-256.
//
// Two forms are read:
//   archiver listing (mode kHashListArchiver): the output of the archiver's
//     SHA-256 hash command: anything, a header line beginning "SHA256", a
//     line beginning "-", one line per file "hash  size  name", a line
//     beginning "-"; nothing after it is read.
//   meta file (any other mode): a first line beginning "#", then one line per
//     file "hash  ./name".
// Lines are taken in pieces of at most 1023 characters. A leading "./" is
// dropped from a name; the name ends at the first blank, tab, CR or LF. The
// first entry of a name counts. A line without a blank is passed over. A name
// is only ever used as a key, never opened.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

using HashList = std::map<std::string, std::string>;

inline constexpr int kHashListArchiver = 1;
inline constexpr int kHashListMeta = 0;

void readHashList(std::istream& in, int mode, HashList& list);

// The archiver's SHA-256 listing of `names` ("<archiver> h -scrcsha256
// <names>", the archiver expanding its own wildcards) with `directory` as its
// working directory, read through a pipe and parsed as kHashListArchiver.
// "Could not execute process" (TextError) when the archiver cannot start.
struct HashListing {
    HashList hashes;
    int status = -1;         // the archiver's exit status
    bool readToEnd = false;  // its output was read to the end
    std::string errors;      // what it wrote on its standard error
};
HashListing listArchiveHashes(const std::string& archiver, const std::string& directory,
                              const std::vector<std::string>& names);
