// Text for the sysop alone: written on the local screen through BIOS text output,
// never sent to the caller.
#pragma once
#include <string_view>

void LocalWrite(std::string_view text);
/// text, then CR LF.
void LocalWriteLine(std::string_view text);
