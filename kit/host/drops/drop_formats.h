// The four parsers behind ParseDropFile, one file each, over the text already split
// into lines. Each fills the DropFile fields its format has and refuses, naming the
// line, what it cannot read; lines beyond the ones a format needs are never read.
#pragma once
#include <string>

#include "kit/host/drops/drop_file.h"
#include "kit/host/drops/drop_text.h"

namespace drops {

[[nodiscard]] bool ParseDoor32Sys(const DropText& text, DropFile* out, std::string* why);
[[nodiscard]] bool ParseDoorSys(const DropText& text, DropFile* out, std::string* why);
[[nodiscard]] bool ParseDorInfoDef(const DropText& text, DropFile* out, std::string* why);
[[nodiscard]] bool ParseChainTxt(const DropText& text, DropFile* out, std::string* why);

/// Both names empty: no caller to speak of. why names the lines.
[[nodiscard]] bool NeedSomeName(const DropFile& drop, std::string_view lines, std::string* why);

}  // namespace drops
