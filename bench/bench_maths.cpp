// The core's own sine, cosine and power against the C library's, over
// arguments like the show's (angles of a few turns, highlights f^100 with f in
// [0, 1], semitone steps 2^(k/12)) and over large angles that need the long
// reduction.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/maths.h"

namespace {

constexpr int COUNT = 1024;

std::vector<double> spread(double lo, double hi) {
  std::vector<double> v(COUNT);
  for (int i = 0; i < COUNT; ++i) v[i] = lo + (hi - lo) * ((i * 617) % COUNT) / COUNT;
  return v;
}

void unary(benchmark::State& state, double (*f)(double), double lo, double hi) {
  const std::vector<double> xs = spread(lo, hi);
  for (auto _ : state) {
    for (double x : xs) benchmark::DoNotOptimize(f(x));
  }
  state.SetItemsProcessed(state.iterations() * COUNT);
}

void binary(benchmark::State& state, double (*f)(double, double), double xlo, double xhi, double ylo, double yhi) {
  const std::vector<double> xs = spread(xlo, xhi), ys = spread(ylo, yhi);
  for (auto _ : state) {
    for (int i = 0; i < COUNT; ++i) benchmark::DoNotOptimize(f(xs[i], ys[(i * 7) % COUNT]));
  }
  state.SetItemsProcessed(state.iterations() * COUNT);
}

double libm_sin(double x) { return std::sin(x); }
double libm_cos(double x) { return std::cos(x); }
double libm_pow(double x, double y) { return std::pow(x, y); }

BENCHMARK_CAPTURE(unary, m_sin_angles, m_sin, -20.0, 20.0);
BENCHMARK_CAPTURE(unary, libm_sin_angles, libm_sin, -20.0, 20.0);
BENCHMARK_CAPTURE(unary, m_cos_angles, m_cos, -20.0, 20.0);
BENCHMARK_CAPTURE(unary, libm_cos_angles, libm_cos, -20.0, 20.0);
BENCHMARK_CAPTURE(unary, m_sin_large, m_sin, 1e6, 1e15);
BENCHMARK_CAPTURE(unary, libm_sin_large, libm_sin, 1e6, 1e15);
BENCHMARK_CAPTURE(binary, m_pow_highlights, m_pow, 0.0, 1.0, 100.0, 100.0);
BENCHMARK_CAPTURE(binary, libm_pow_highlights, libm_pow, 0.0, 1.0, 100.0, 100.0);
BENCHMARK_CAPTURE(binary, m_pow_semitones, m_pow, 2.0, 2.0, -12.0, 12.0);
BENCHMARK_CAPTURE(binary, libm_pow_semitones, libm_pow, 2.0, 2.0, -12.0, 12.0);

}  // namespace
