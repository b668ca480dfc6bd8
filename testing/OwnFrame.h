#pragma once

// Marks a test function whose frame a test reads from a stack trace: never
// inlined and, under GCC, never cloned, merged with identical code or analysed
// across calls (noipa). Clang has no noipa; it does not clone or merge
// functions without being asked.
#if defined(__clang__)
#define QUILLON_OWN_FRAME [[gnu::noinline]]
#else
#define QUILLON_OWN_FRAME [[gnu::noinline, gnu::noipa]]
#endif
