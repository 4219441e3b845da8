// PLACEHOLDER until the log is built: the owner replaces this whole file.
#include "kit/host/error_log.h"

bool ShareInstalled() { return true; }
bool LockRegion(FileHandle, uint32_t, uint32_t) { return true; }
bool UnlockRegion(FileHandle, uint32_t, uint32_t) { return true; }
void WriteErrorLog(std::string_view) {}
