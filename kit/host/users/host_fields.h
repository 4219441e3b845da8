// What the user sources of today's hosts share: the user they have just read, the
// last login in the list's two parts, stamps and numbers as hosts write them, text
// from UTF-8, and a look at a path for the recognisers. The host layouts themselves
// live in each source's own file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/civil_time.h"
#include "base/short_string.h"
#include "kit/host/users/user_source.h"

/// The user a source has just read.
struct HostUser {
  UserRecord record;
  ShortString<35> alias;
  bool listed = false;
};

/// How long a source waits for a host's lock, a busy database included: the door is
/// never held up longer.
constexpr uint32_t kHostLockWaitMs = 1000;

/// A record's text set from a host's field, cut to fit: one block copy, where an
/// assignment copies a byte at a time (a listing sets several fields for each user).
template <size_t N>
void SetText(ShortString<N>* field, std::string_view text) {
  field->clear();
  field->append(text);
}

/// The list's two last-login parts from a local date and time: "HH:MM" and "MM-DD-YY".
void SetLastLogin(const CivilTime& local, UserRecord* user);
/// The same parts written at time (5 bytes) and date (8 bytes).
void LastLoginTexts(const CivilTime& local, char* time, char* date);
/// The local time of a login in Unix time; false for none (0 or less).
[[nodiscard]] bool LocalOfUnix(int64_t unix_seconds, CivilTime* local);
/// The same from Unix time, shown in the machine's local time; no login (0 or less)
/// leaves both parts empty.
void SetLastLoginUnix(int64_t unix_seconds, UserRecord* user);

/// An ISO-8601 date and time as hosts write them: basic (20260917T020304Z) or extended
/// (2026-09-17T02:03:04.567+01:00), the zone Z, +hh, +hhmm or +hh:mm, or none. False
/// for anything else or an impossible date.
struct IsoStamp {
  CivilTime fields;
  bool has_zone = false;
  int32_t offset_seconds = 0;  // east of UTC
};
[[nodiscard]] bool ParseIsoStamp(std::string_view text, IsoStamp* out);
/// The last login of an ISO stamp: converted to local time where it names its zone,
/// shown as written where it does not; empty for an empty or unreadable stamp.
void SetLastLoginIso(std::string_view text, UserRecord* user);
/// The local time SetLastLoginIso shows; false where it shows none.
[[nodiscard]] bool LocalOfIso(std::string_view text, CivilTime* local);

/// Whole unsigned numbers, as hosts write them; false for an empty text, any other
/// character, or a value past 32 bits.
[[nodiscard]] bool ParseHex(std::string_view text, uint32_t* out);
[[nodiscard]] bool ParseDecimal(std::string_view text, uint32_t* out);
/// A leading run of hex digits, as hosts' own readers take a hex field (strtoul):
/// what follows is ignored, none is 0; held at 32 bits.
uint32_t LeadingHex(std::string_view text);
/// LeadingHex of the 8 bytes at `at`, all looked at together.
uint32_t LeadingHex8(const uint8_t* at);
/// A leading run of decimal digits as atoi reads it ("12abc" is 12, "" is 0), held at
/// 65535.
uint16_t LeadingLevel(std::string_view text);

/// Flag letters ("ABZ": A is bit 0), other characters ignored.
uint32_t LetterFlags(std::string_view letters);
/// A host's first flag set into the record's four flag bytes: bit 0 of byte 0 is A.
void SetFlags(uint32_t bits, UserRecord* user);
void SetFlags(uint32_t bits, std::array<uint8_t, 4>* flags);

/// Text from a database: UTF-8 made PC characters (a character the PC set lacks is
/// left out); text that is not well-formed UTF-8 is taken as PC characters already.
std::string PcTextFromUtf8(std::string_view text);

/// The bytes up to the first NUL, at most n of them.
std::string_view NulTerminated(const uint8_t* bytes, size_t n);
/// A Pascal short string field: a length byte then up to capacity characters.
std::string_view PascalString(const uint8_t* bytes, size_t capacity);

/// path and name joined with '/', path's own trailing separators dropped.
std::string JoinPath(std::string_view path, std::string_view name);
/// The last component of a path.
std::string_view BaseName(std::string_view path);

/// What a look at a path found, for the recognisers.
enum class BaseMatch {
  kNo,       // not this kind
  kYes,      // this kind: *file names the base's file
  kRefused,  // this kind, in a form the source cannot read: *why says which
  /// a file of this kind's name that is there but cannot be opened: *why has the
  /// system's reason
  kUnreadable,
};

/// Looks at a content check's verdict on one file: its path, first bytes and size.
using HeadCheck = BaseMatch (*)(std::string_view file, const std::string& head, uint32_t size,
                                std::string* why);
/// The recognisers' search: path itself when its last component is name (in any
/// case), else name in each of the folders dirs under path ("" for path itself),
/// the first that opens as a file; check says whether it is the kind. One that is
/// there but does not open (no permission, a directory) is kUnreadable.
BaseMatch LookForFile(std::string_view path, std::string_view name,
                      std::initializer_list<std::string_view> dirs, uint32_t head_bytes,
                      HeadCheck check, std::string* file, std::string* why);

/// The size of the regular file at path and up to n bytes from its start; false when
/// it cannot be opened as a file (missing, a directory, no permission).
[[nodiscard]] bool ReadFileHead(std::string_view path, uint32_t n, std::string* head,
                                uint32_t* size);
