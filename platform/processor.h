// What the processor here offers beyond the baseline the program is built for, found
// once, at the first question: from the C library's own table where it has one (it
// asks the processor at every start anyway), otherwise of the processor itself
// (CPUID). Not through the compiler's table of features: that one is filled at every
// start by a constructor, whose CPUID instructions cost a short session in a virtual
// machine more than the rest of its start.
#pragma once

struct ProcessorFeatures {
  /// AVX-512 F and BW, BMI1, BMI2 and POPCNT, with the system saving the registers.
  bool avx512bw = false;
  /// All of that, and AVX-512 VL, VBMI and VBMI2.
  bool avx512vbmi2 = false;
};

bool ProcessorHasAvx512Bw();
bool ProcessorHasAvx512Vbmi2();
/// The features the answers above come from.
ProcessorFeatures ProcessorFeaturesInUse();
/// The same asked of the processor itself, each time.
ProcessorFeatures ProcessorFeaturesByCpuid();
