// Small text, file and command-line routines of the door kit that depend on the
// door state or the machine. The plain ones (UpperStr, StrToInt, IntToStr,
// BitsSet) are in base/text.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

/// count copies of ch; for an AVATAR caller the three-byte repeat code ^Y ch count.
std::string RepeatChar(uint8_t count, char ch);
/// s behind enough blanks to centre it on ScreenWidth columns (cut to 255). A text
/// as wide as the screen or wider gets no blanks.
std::string CenterStr(std::string_view s);
/// path becomes its full form ending in one separator, at most 127 characters.
void AddBackslash(std::string& path);
/// A directory search (all attributes) finds the name; false for an empty name.
bool FileExists(std::string_view name);
/// The open mode later opens of existing files use (32, 64 or 66).
void SetFileMode(uint8_t mode);
uint8_t FileMode();
/// The command line's words: separated by blanks and control characters, even when
/// the host passed several words in one argument.
std::vector<std::string_view> CommandWords(std::string_view tail);
/// The rest of the first command-line word whose text from its second character
/// starts with key (any case), upper-cased; empty when none does.
std::string ParamValue(std::string_view key);
/// The value of the environment variable RA, cut to 127 characters; empty when unset.
std::string HostEnvDir();
