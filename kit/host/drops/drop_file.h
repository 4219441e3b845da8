// A drop file as a value: what a host wrote into DOOR32.SYS, DOOR.SYS (the 52- and
// the 31-line kinds), DORINFOx.DEF or CHAIN.TXT, line by line as the format lays it
// out, before any rule about what a host meant by it (drop_picture.h has those).
// ParseDropFile is the pure part: bytes in, a DropFile or a refusal out.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class DropFormat : uint8_t { kDoor32Sys, kDoorSys, kDorInfoDef, kChainTxt };

/// The caller's terminal as the file tells it: the emulation code of DOOR32.SYS,
/// GR/NG/7E of DOOR.SYS, the ANSI flag of DORINFO and CHAIN.TXT.
enum class DropGraphics : uint8_t { kAscii, kAnsi, kAvatar };

struct DropFile {
  DropFormat format = DropFormat::kDoor32Sys;
  /// The lines the file holds (a last line without its end counts).
  int line_count = 0;

  // Who the caller is: the bytes as the host stored them (CP437 or whatever the
  // host's user base holds), line end removed.
  std::string real_name;
  std::string alias;  // empty where the format has none (DORINFO) or the host wrote none

  /// Time left as the format documents each field: DOOR32.SYS line 9, DOOR.SYS
  /// line 19 and DORINFO line 12 in minutes; DOOR.SYS line 18 and CHAIN.TXT line 16
  /// in seconds (a decimal part dropped).
  std::optional<uint32_t> minutes_left;
  std::optional<uint32_t> seconds_left;

  std::optional<uint32_t> node;  // DOOR32 11, DOOR.SYS 4, the x of DORINFOx.DEF
  DropGraphics graphics = DropGraphics::kAscii;
  /// DOOR.SYS 20 was 7E: a 7-bit caller, plain text.
  bool seven_bit = false;

  // The line.
  std::optional<int> comm_type;     // DOOR32 line 1: 0 local, 1 serial, 2 telnet
  std::optional<long> comm_handle;  // DOOR32 line 2: a descriptor, or -1
  /// COMn of DOOR.SYS line 1 and DORINFO line 4, CHAIN.TXT line 21, n as written;
  /// 0 is a local call.
  std::optional<uint32_t> com_port;
  uint32_t baud = 0;   // 0 where the file gives none or says local ("KB")
  bool local = false;  // COM0, CHAIN.TXT's "KB" or its remote flag 0

  /// DOOR32 line 4: the host's software and version; empty for the other formats.
  std::string bbs_id;
  /// DOOR.SYS 21 and CHAIN.TXT 10 (lines), CHAIN.TXT 9 (columns).
  std::optional<uint32_t> screen_lines;
  std::optional<uint32_t> screen_columns;
};

/// The format a file of this name holds (any letter case): DOOR32.SYS, DOOR.SYS,
/// DORINFO<x>.DEF (x one letter or digit) or CHAIN.TXT. Only the last part of a
/// path counts.
std::optional<DropFormat> DropFormatForName(std::string_view name);
/// The format's file name in capitals ("DOOR32.SYS"; DORINFO1.DEF for DORINFO).
std::string_view DropFormatName(DropFormat format);

/// The node a DORINFO name tells: 1-9; 0 is node 10 and a-z (lower case) 11 on,
/// as ENiGMA names them; A-F (upper case) 10-15, Synchronet's hexadecimal. Nothing
/// for another name.
std::optional<uint32_t> DorInfoNode(std::string_view name);

/// Reads the bytes of a file of the format. LF, CR LF and a mix of both end lines;
/// a Ctrl-Z ends the text. False with *why ("line 9: time left \"x\" is not a
/// number") for a file that is cut short, holds a NUL or other binary bytes, or
/// has a field that is not what the format puts there.
[[nodiscard]] bool ParseDropFile(DropFormat format, std::string_view bytes, DropFile* out,
                                 std::string* why);
