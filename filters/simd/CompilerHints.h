#pragma once

// Hints that GCC and Clang understand on every target; other compilers get
// plain code that computes the same.
#if defined(__GNUC__)
// The hot loop bodies are inlined into each instruction-set clone, so every
// clone compiles them for its own instruction set.
#define KELVOR_ALWAYS_INLINE inline __attribute__((always_inline))
// The same for a lambda, written after its parameter list.
#define KELVOR_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
// Asks for the cache line at `address` ahead of its use, for reading, with no
// wish to keep it.
#define KELVOR_PREFETCH(address) __builtin_prefetch((address), 0, 0)
#else
#define KELVOR_ALWAYS_INLINE inline
#define KELVOR_ALWAYS_INLINE_LAMBDA
#define KELVOR_PREFETCH(address) ((void)(address))
#endif
