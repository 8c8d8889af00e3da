#pragma once
// Key bytes as the console's key reader gives them. An ordinary key gives its character; a
// cursor, paging or function key gives 0 first and its scan code on the next read.

#include <cstdint>

namespace vexlor {

using KeyCode = std::uint8_t;

inline constexpr KeyCode kKeyExtended = 0;
inline constexpr KeyCode kKeyBackspace = 8;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyEscape = 27;

// Scan codes, the second byte of an extended key.
inline constexpr KeyCode kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr KeyCode kScanHome = 71;
inline constexpr KeyCode kScanUp = 72;
inline constexpr KeyCode kScanPageUp = 73;
inline constexpr KeyCode kScanLeft = 75;
inline constexpr KeyCode kScanRight = 77;
inline constexpr KeyCode kScanEnd = 79;
inline constexpr KeyCode kScanDown = 80;
inline constexpr KeyCode kScanPageDown = 81;
inline constexpr KeyCode kScanInsert = 82;
inline constexpr KeyCode kScanDelete = 83;

}  // namespace vexlor
