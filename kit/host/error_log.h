// The host's log: one time-stamped line per call, under a region lock when UseShare.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/dos.h"

/// True unless the region-lock probe answers "invalid function" (1).
bool ShareInstalled();
/// True when locked, or when UseShare is off (then nothing is asked).
bool LockRegion(FileHandle file, uint32_t start, uint32_t length);
bool UnlockRegion(FileHandle file, uint32_t start, uint32_t length);
/// Appends "> HH:MM:SS  text" CR LF to ErrorLogName.
void WriteErrorLog(std::string_view text);
/// Tells the machine's last resort (out of memory, a crash) which log to write its
/// line to and whether to lock it: ErrorLogName and UseShare as they are now.
void NameLogForLastResort();
