// Evaluation of a node's access rights for a user-group bit set.
//
// `accessRights` holds 16 two-bit fields: for user-group bit k (0..15),
// bit 2k grants reading and bit 2k+1 writing. The rights of a caller are the
// OR of the fields of the bits it holds: bit 0 read, bit 1 write.
#pragma once

#include <cstdint>

inline constexpr int kReadRight = 1;
inline constexpr int kWriteRight = 2;

// User groups of 65535 and above are refused by the rights checks.
inline constexpr uint32_t kUserGroupLimit = 0xFFFF;

int evaluateAccessRights(uint32_t userGroup, uint32_t accessRights);
