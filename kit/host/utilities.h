// Small text, number, file and command-line routines of the door kit.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

/// count copies of ch; for an AVATAR caller the three-byte repeat code ^Y ch count.
std::string RepeatChar(uint8_t count, char ch);
/// a-z become A-Z; every other byte stays.
std::string UpperStr(std::string_view s);
/// s behind enough blanks to centre it on ScreenWidth columns (cut to 255). A text
/// as wide as the screen or wider gets no blanks.
std::string CenterStr(std::string_view s);
/// Every bit of mask is set in value (true for mask 0).
bool BitsSet(uint16_t value, uint16_t mask);
/// path becomes its full form ending in one separator, at most 127 characters.
void AddBackslash(std::string& path);
/// A directory search (all attributes) finds the name; false for an empty name.
bool FileExists(std::string_view name);
/// The open mode later opens of existing files use (32, 64 or 66).
void SetFileMode(uint8_t mode);
uint8_t FileMode();
/// Decimal, blanks in front up to width (at most 20); never cut.
std::string IntToStr(int32_t value, uint8_t width);
/// The low 16 bits of a whole decimal or $hex number; 0 for anything else.
uint16_t StrToInt(std::string_view s);
/// The rest of the first command-line word whose text from its second character
/// starts with key (any case), upper-cased; empty when none does.
std::string ParamValue(std::string_view key);
