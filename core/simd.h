// Which hand-written vector blocks a build compiles. Every block has a plain
// C++ path beside it that computes the same numbers, and a CPU without SSE2
// (arm64, among others) takes that path. A build configured with
// -DTARNIS_SCALAR=ON defines TARNIS_SCALAR and takes the plain paths on
// x86-64 as well, so that this machine checks them against the golden
// digests too. Test the macros with #if, after including this header (the
// build warns about an #if on a macro that is not defined).
#pragma once

#if defined(__SSE2__) && !defined(TARNIS_SCALAR)
#define TARNIS_SSE2 1
#else
#define TARNIS_SSE2 0
#endif

#if defined(__wasm_simd128__) && !defined(TARNIS_SCALAR)
#define TARNIS_WASM_SIMD 1
#else
#define TARNIS_WASM_SIMD 0
#endif
