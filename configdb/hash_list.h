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

using HashList = std::map<std::string, std::string>;

inline constexpr int kHashListArchiver = 1;
inline constexpr int kHashListMeta = 0;

void readHashList(std::istream& in, int mode, HashList& list);
