// PLACEHOLDER until the status line is built: the owner replaces this whole file.
#include "kit/console/status_line.h"

void ShowStatusLine(TimeMark) {}
void SysopKey(uint16_t, uint8_t) {}
void NoTick(TimeMark) {}
