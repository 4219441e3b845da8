#include "platform/processor_libc.h"

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define HAVE_LIBC_TABLE 1
#endif
#endif

#ifdef HAVE_LIBC_TABLE
int ReadLibcProcessorFeatures(int* avx512bw, int* avx512vbmi2) {
  *avx512bw = CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(AVX512F) &&
              CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
  *avx512vbmi2 = *avx512bw && CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI) &&
                 CPU_FEATURE_ACTIVE(AVX512_VBMI2);
  return 1;
}
#else
int ReadLibcProcessorFeatures(int* avx512bw, int* avx512vbmi2) {
  (void)avx512bw;
  (void)avx512vbmi2;
  return 0;
}
#endif
