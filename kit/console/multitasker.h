// DESQview support: detection, its API calling convention, and giving up idle time.
#pragma once
#include <cstdint>

void DetectDesqview();
void DesqviewCall(uint16_t function);
/// Under DESQview gives up the time slice; otherwise hands the time to the
/// operating system (a short wait that ends early on input).
void GiveTimeSlice();
