// The C library's own table of the processor's features, read in C: the GNU C
// library's header for it (2.33 and later) defines its inline functions for C only.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/// Sets each to 1 when the table says every feature it stands for is usable; 0 when
/// the C library has no such table (both are then left alone).
int ReadLibcProcessorFeatures(int* avx512bw, int* avx512vbmi2);

#ifdef __cplusplus
}
#endif
