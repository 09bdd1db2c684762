// The installation's base directory B: the real path of the running program
// less its last components (B/KVO/Lineward, B/cgi-bin/Frontgate), which is
// why programs are copied into the tree, not linked.
#pragma once

#include <cstddef>
#include <string>

// Cuts `path` before its count-th "/" from the end (the separator itself is
// removed). Returns the remaining length, or -1 when the path holds fewer
// than `count` separators (the path is then left as it was).
int cutPathComponents(std::string& path, int count);

// The real path of the running program (/proc/self/exe) cut by
// cutPathComponents. Lineward and Frontgate call it with count 2.
// Returns the length, -2 when the program's path cannot be obtained (or does
// not fit the buffer, terminator included), -1 as above.
int baseDirectory(char* buffer, std::size_t bufferSize, int count);
int baseDirectory(std::string& out, int count);
