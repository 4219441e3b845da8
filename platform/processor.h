// What the processor here offers beyond the baseline the program is built for, asked
// of the processor itself (CPUID) once, at the first question. Not through the
// compiler's own table of features: that one is filled at every start by a
// constructor, whose CPUID instructions cost a short session in a virtual machine
// more than the rest of its start.
#pragma once

/// AVX-512 F and BW, BMI1, BMI2 and POPCNT, with the system saving the registers.
bool ProcessorHasAvx512Bw();
/// All of that, and AVX-512 VL, VBMI and VBMI2.
bool ProcessorHasAvx512Vbmi2();
