#include "platform/processor.h"

#include <gtest/gtest.h>

// The C library's table, where the answers come from, says what the processor itself
// says (a name misspelt or a feature left out differs on a machine that has them).
TEST(Processor, TheFeaturesInUseAreWhatTheProcessorSays) {
  const ProcessorFeatures in_use = ProcessorFeaturesInUse();
  const ProcessorFeatures asked = ProcessorFeaturesByCpuid();
  EXPECT_EQ(in_use.avx512bw, asked.avx512bw);
  EXPECT_EQ(in_use.avx512vbmi2, asked.avx512vbmi2);
  EXPECT_EQ(ProcessorHasAvx512Bw(), asked.avx512bw);
  EXPECT_EQ(ProcessorHasAvx512Vbmi2(), asked.avx512vbmi2);
  EXPECT_TRUE(!in_use.avx512vbmi2 || in_use.avx512bw);
}
