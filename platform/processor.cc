// The processor's features on x86-64 (none elsewhere), each answer kept. Where the C
// library keeps a table of them (filled at start, usable ones only) they are read
// from it: a CPUID instruction costs a short session in a virtual machine more than
// the rest of its own work. Elsewhere, and to check that table, CPUID is asked.
#include "platform/processor.h"

#include "platform/processor_libc.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

namespace {

ProcessorFeatures Ask() {
  int avx512bw = 0, avx512vbmi2 = 0;
  if (ReadLibcProcessorFeatures(&avx512bw, &avx512vbmi2) == 0) return ProcessorFeaturesByCpuid();
  ProcessorFeatures f;
  f.avx512bw = avx512bw != 0;
  f.avx512vbmi2 = avx512vbmi2 != 0;
  return f;
}

const ProcessorFeatures& Asked() {
  static const ProcessorFeatures features = Ask();
  return features;
}

}  // namespace

ProcessorFeatures ProcessorFeaturesByCpuid() {
  ProcessorFeatures f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return f;
  const bool popcnt = (c & bit_POPCNT) != 0;
  // The system saves the SSE, AVX and AVX-512 registers (XCR0 bits 1, 2, 5-7).
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0xE6) != 0xE6) return f;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
  f.avx512bw = popcnt && (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 && (b & bit_BMI) != 0 &&
               (b & bit_BMI2) != 0;
  f.avx512vbmi2 = f.avx512bw && (b & bit_AVX512VL) != 0 && (c & bit_AVX512VBMI) != 0 &&
                  (c & bit_AVX512VBMI2) != 0;
  return f;
}

ProcessorFeatures ProcessorFeaturesInUse() { return Asked(); }
bool ProcessorHasAvx512Bw() { return Asked().avx512bw; }
bool ProcessorHasAvx512Vbmi2() { return Asked().avx512vbmi2; }

#else
ProcessorFeatures ProcessorFeaturesByCpuid() { return {}; }
ProcessorFeatures ProcessorFeaturesInUse() { return {}; }
bool ProcessorHasAvx512Bw() { return false; }
bool ProcessorHasAvx512Vbmi2() { return false; }
#endif
