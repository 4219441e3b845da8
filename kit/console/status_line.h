// The local status line (row 25) and the sysop's keys.
#pragma once
#include <cstdint>

#include "kit/host/time_mark.h"

void ShowStatusLine(TimeMark deadline);
void SysopKey(uint16_t port, uint8_t scan);
void NoTick(TimeMark deadline);
