#pragma once

#include <cstdio>
#include <cstdlib>

// For fuzz targets: a broken invariant ends the run at once with the
// condition named, so the fuzzer keeps the input that broke it.
#define FUZZ_EXPECT(condition)                                                      \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)
