// Telling the formats apart by the file's name, the node in a DORINFO name, and the
// parse: the text split once, then the format's own parser (drop_formats.h).
#include "kit/host/drops/drop_file.h"

#include "base/text.h"
#include "kit/host/drops/drop_formats.h"

namespace {

constexpr std::string_view kDorInfoStem = "DORINFO";
constexpr std::string_view kDorInfoExt = ".DEF";

// Cuts at either slash on any platform; a path ending in one leaves an empty name, which matches
// no format.
std::string_view LastPart(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// DORINFO?.DEF: the one character between stem and extension, or 0.
char DorInfoLetter(std::string_view name) {
  // The exact length, 7 + 1 + 4 = 12, keeps the substr calls and the index below in range, and
  // turns away DORINFO10.DEF with its 13.
  if (name.size() != kDorInfoStem.size() + 1 + kDorInfoExt.size()) return 0;
  if (!SameNoCase(name.substr(0, kDorInfoStem.size()), kDorInfoStem) ||
      !SameNoCase(name.substr(kDorInfoStem.size() + 1), kDorInfoExt)) {
    return 0;
  }
  char x = name[kDorInfoStem.size()];
  bool alnum = (x >= '0' && x <= '9') || (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z');
  // The letter keeps its case, since DorInfoNode counts a-z and A-F differently.
  return alnum ? x : 0;
}

}  // namespace

std::optional<DropFormat> DropFormatForName(std::string_view name) {
  name = LastPart(name);
  if (SameNoCase(name, "DOOR32.SYS")) return DropFormat::kDoor32Sys;
  if (SameNoCase(name, "DOOR.SYS")) return DropFormat::kDoorSys;
  if (SameNoCase(name, "CHAIN.TXT")) return DropFormat::kChainTxt;
  if (DorInfoLetter(name) != 0) return DropFormat::kDorInfoDef;
  return std::nullopt;
}

std::string_view DropFormatName(DropFormat format) {
  switch (format) {
    case DropFormat::kDoor32Sys: return "DOOR32.SYS";
    case DropFormat::kDoorSys: return "DOOR.SYS";
    case DropFormat::kDorInfoDef: return "DORINFO1.DEF";
    case DropFormat::kChainTxt: return "CHAIN.TXT";
  }
  return "DOOR32.SYS";
}

// Case decides the number: 'b' gives 98 - 97 + 11 = 12, 'B' gives 66 - 65 + 10 = 11. G to Z in
// capitals still name a DORINFO file for DropFormatForName, but yield no node here.
std::optional<uint32_t> DorInfoNode(std::string_view name) {
  char x = DorInfoLetter(LastPart(name));
  if (x >= '1' && x <= '9') return static_cast<uint32_t>(x - '0');
  if (x == '0') return 10;
  if (x >= 'a' && x <= 'z') return static_cast<uint32_t>(x - 'a' + 11);
  if (x >= 'A' && x <= 'F') return static_cast<uint32_t>(x - 'A' + 10);
  return std::nullopt;
}

bool ParseDropFile(DropFormat format, std::string_view bytes, DropFile* out, std::string* why) {
  drops::DropText text;
  if (!text.Split(bytes, why)) return false;
  // Parsed into a local because a parser may set fields and then fail, as ParseDoor32Sys does when
  // the emulation is good and the node is not; *out changes only on success.
  DropFile drop;
  drop.format = format;
  drop.line_count = text.count();
  bool ok = false;
  switch (format) {
    case DropFormat::kDoor32Sys: ok = drops::ParseDoor32Sys(text, &drop, why); break;
    case DropFormat::kDoorSys: ok = drops::ParseDoorSys(text, &drop, why); break;
    // The parser sees only bytes, so the node stays unset here; ReadOpen adds it from the path
    // afterwards.
    case DropFormat::kDorInfoDef: ok = drops::ParseDorInfoDef(text, &drop, why); break;
    case DropFormat::kChainTxt: ok = drops::ParseChainTxt(text, &drop, why); break;
  }
  if (ok) *out = std::move(drop);
  return ok;
}

namespace drops {

// Each parser ends with this, once the names are stored. One name is enough, and a name of blanks
// counts as none; DORINFO sets no alias, so there the real name decides.
bool NeedSomeName(const DropFile& drop, std::string_view lines, std::string* why) {
  if (!TrimBlanks(drop.real_name).empty() || !TrimBlanks(drop.alias).empty()) return true;
  *why = std::string(lines) + ": no caller's name";
  return false;
}

}  // namespace drops
