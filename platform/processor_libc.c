#include "platform/processor_libc.h"

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define HAVE_LIBC_TABLE 1
#endif
#endif

#ifdef HAVE_LIBC_TABLE
// The header's own x86_cpu_active shifts a signed 1 into bit 31 (AVX512VL's), which
// is undefined; the same look at the table, in unsigned words.
static int Active(unsigned index) {
  enum { kWordBits = 8 * sizeof(unsigned), kLeafBits = 4 * kWordBits };
  const struct cpuid_feature* leaf = __x86_get_cpuid_feature_leaf(index / kLeafBits);
  const unsigned in_leaf = index % kLeafBits;
  return (int)((leaf->active_array[in_leaf / kWordBits] >> (in_leaf % kWordBits)) & 1U);
}

int ReadLibcProcessorFeatures(int* avx512bw, int* avx512vbmi2) {
  *avx512bw = Active(x86_cpu_POPCNT) && Active(x86_cpu_AVX512F) && Active(x86_cpu_AVX512BW) &&
              Active(x86_cpu_BMI1) && Active(x86_cpu_BMI2);
  *avx512vbmi2 = *avx512bw && Active(x86_cpu_AVX512VL) && Active(x86_cpu_AVX512_VBMI) &&
                 Active(x86_cpu_AVX512_VBMI2);
  return 1;
}
#else
int ReadLibcProcessorFeatures(int* avx512bw, int* avx512vbmi2) {
  (void)avx512bw;
  (void)avx512vbmi2;
  return 0;
}
#endif
