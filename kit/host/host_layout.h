// Where the door finds what it reads in the host's five files: every offset, field
// size and bit, in one place. Offsets are bytes from the start of the file (CONFIG.RA,
// EXITINFO.BBS) or of a record (the others); strings are a length byte and text.
// The fixture writer spells these out again on its own, as an independent check.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace config_ra {
constexpr size_t kImageSize = 3186;  // the part loaded into the image
constexpr size_t kVersion = 0;       // 16-bit; AVATAR honoured from kAvatarVersion
constexpr uint16_t kAvatarVersion = 100;
constexpr size_t kPort = 2;       // 8-bit, 1 = the first serial port
constexpr size_t kUserDir = 995;  // string: where USERS.BBS and USERSXI.BBS are
constexpr size_t kUserDirField = 128;
constexpr size_t kLogName = 1410;  // string: the log file
constexpr size_t kLogNameField = 128;
constexpr size_t kAvatarColorsLocked = 1473;  // non-zero: AVATAR colour codes ignored locally
constexpr size_t kSnowCheck = 1476;           // non-zero: wait for retrace on video writes
constexpr size_t kInactivitySeconds = 1479;   // 16-bit
constexpr size_t kSkipFirstUser = 1490;       // non-zero: record 0 of USERS.BBS never listed
constexpr size_t kStatusForeground = 1524;
constexpr size_t kStatusBackground = 1525;
constexpr size_t kMultiLine = 1538;  // non-zero: several nodes
}  // namespace config_ra

using ConfigImage = std::array<uint8_t, config_ra::kImageSize>;

namespace exitinfo_bbs {
constexpr size_t kImageSize = 1493;
constexpr size_t kBaud = 0;          // 16-bit; 0 is a local call
constexpr size_t kCallerName = 241;  // string
constexpr size_t kCallerNameField = 36;
constexpr size_t kFlags = 360;
constexpr uint8_t kClearAllowedBit = 0x02;
constexpr uint8_t kPauseBit = 0x04;
constexpr uint8_t kAnsiBit = 0x08;
constexpr size_t kScreenLines = 389;
constexpr size_t kFlags2 = 392;
constexpr uint8_t kAvatarBit = 0x02;
}  // namespace exitinfo_bbs

using ExitInfoImage = std::array<uint8_t, exitinfo_bbs::kImageSize>;

namespace users_bbs {
constexpr size_t kRecordSize = 158;
constexpr size_t kName = 0, kNameField = 36;
constexpr size_t kLocation = 36, kLocationField = 26;
constexpr size_t kLastLoginFirst = 104, kLastLoginFirstField = 6;
constexpr size_t kLastLoginSecond = 110, kLastLoginSecondField = 10;
constexpr size_t kAttribute = 119;
constexpr uint8_t kDeletedBit = 0x01;
constexpr size_t kFlags = 120;  // four flag bytes
constexpr size_t kLevel = 132;  // 16-bit
constexpr size_t kAttribute2 = 151;
constexpr uint8_t kHiddenBit = 0x08;  // left out of user lists
constexpr size_t kXiRecord = 153;     // 16-bit record number in USERSXI.BBS
}  // namespace users_bbs

namespace usersxi_bbs {
constexpr size_t kRecordSize = 253;
constexpr size_t kHandle = 0, kHandleField = 36;
}  // namespace usersxi_bbs

namespace messages_ra {
constexpr size_t kRecordSize = 128;
constexpr size_t kName = 0, kNameField = 41;
constexpr size_t kAttribute = 43;
constexpr uint8_t kShowsHandlesBit = 0x10;
constexpr size_t kLevel = 48;  // 16-bit
constexpr size_t kFlags = 50;  // four flag bytes
}  // namespace messages_ra
