// NUMBER add, multiply, divide and compare on typical values of up to 18
// digits and on full 38-digit values, beside a decimal peer when available.
#include <benchmark/benchmark.h>

#include "bench_usage.h"

#include <array>
#include <string>

#include "core/number.h"

#ifdef QZ_HAVE_DECIMAL128
#include <decimal/decimal>
#endif

namespace {

// The index wraps at this count, and both sources have lengths that divide 64 (16 and 8), so the
// wrap leaves no uneven repeat at the end of a table.
constexpr size_t kCount = 64;  // values cycled through, so no branch is learnt per value

// No entry is zero, because the division benchmarks use each value as a divisor in turn.
// BM_Number_FromText also depends on there being 16 entries.
const char* const k18[] = {"123456.789", "98765.4321", "-4521.17", "0.25", "7", "1999.99",
                           "-0.0045", "314159265.358979", "42", "-8.5", "1000000.01",
                           "65536", "0.333333", "-271828.18284", "12.5", "999999999.999"};
// These have far more digits than the k18 values, with both signs and the decimal point in
// different places. As above, none may be zero.
const char* const k38[] = {"12345678901234567890.123456789012345678",
                           "-9876543210.9876543210987654321098765432",
                           "3.1415926535897932384626433832795028841",
                           "271828182845904523536028747135266249.77",
                           "-0.00012345678901234567890123456789012345",
                           "55555555555555555555555555555555555555",
                           "1.0000000000000000000000000000000000001",
                           "-77777777777777777777.777777777777777777"};

// Fills the table by stepping through the source 7 places at a time from entry 3. With 16 texts
// the order is 3, 10, 1, 8 and so on; with 8 it is 3, 2, 1, 0, 7. As 7 shares no factor with
// either length, each text is used before one repeats. A source whose length is a multiple of 7
// would yield a single text.
template <size_t N>
std::array<core::Number, kCount> numbers(const char* const (&src)[N]) {
  std::array<core::Number, kCount> out;
  // The parse result is dereferenced without a check, so each text in the source has to be a valid
  // number.
  for (size_t i = 0; i < kCount; ++i) out[i] = *core::Number::fromText(src[(i * 7 + 3) % N]);
  return out;
}

// Applies op to neighbouring entries: 0 with 1, 1 with 2, and at 63 back to 0. Results are not fed
// into the next call, so operands keep their size however many iterations run.
template <class Op>
void runNumber(benchmark::State& state, const std::array<core::Number, kCount>& a, Op op) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = op(a[i % kCount], a[(i + 1) % kCount]);
    // Without this the compiler could drop a result that nothing reads, and the operation with it.
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

// The table is built on the first call and kept. The arithmetic benchmarks pass it as an argument,
// so parsing is finished before their timed loop starts.
const auto& n18() {
  static auto v = numbers(k18);
  return v;
}
const auto& n38() {
  static auto v = numbers(k38);
  return v;
}

void BM_Number18_Add(benchmark::State& s) { runNumber(s, n18(), [](auto& x, auto& y) { return x.add(y); }); }
void BM_Number18_Mul(benchmark::State& s) { runNumber(s, n18(), [](auto& x, auto& y) { return x.mul(y); }); }
void BM_Number18_Div(benchmark::State& s) { runNumber(s, n18(), [](auto& x, auto& y) { return x.div(y); }); }
void BM_Number18_Cmp(benchmark::State& s) { runNumber(s, n18(), [](auto& x, auto& y) { return x.compare(y); }); }
void BM_Number38_Add(benchmark::State& s) { runNumber(s, n38(), [](auto& x, auto& y) { return x.add(y); }); }
void BM_Number38_Mul(benchmark::State& s) { runNumber(s, n38(), [](auto& x, auto& y) { return x.mul(y); }); }
void BM_Number38_Div(benchmark::State& s) { runNumber(s, n38(), [](auto& x, auto& y) { return x.div(y); }); }
void BM_Number38_Cmp(benchmark::State& s) { runNumber(s, n38(), [](auto& x, auto& y) { return x.compare(y); }); }
void BM_Number_FromText(benchmark::State& s) {
  size_t i = 0;
  // The 16 is the length of k18 and must change with it. This reads the texts in source order, not
  // in the stepped order of numbers().
  for (auto _ : s) benchmark::DoNotOptimize(core::Number::fromText(k18[i++ % 16]));
}
void BM_Number_ToText(benchmark::State& s) {
  size_t i = 0;
  for (auto _ : s) benchmark::DoNotOptimize(n18()[i++ % kCount].toText());
}
void BM_Number_ToBytes(benchmark::State& s) {
  size_t i = 0;
  for (auto _ : s) benchmark::DoNotOptimize(n18()[i++ % kCount].toBytes());
}

// Each macro registers its function during static initialisation, so the list is complete when
// main starts.
BENCHMARK(BM_Number18_Add);
BENCHMARK(BM_Number18_Mul);
BENCHMARK(BM_Number18_Div);
BENCHMARK(BM_Number18_Cmp);
BENCHMARK(BM_Number38_Add);
BENCHMARK(BM_Number38_Mul);
BENCHMARK(BM_Number38_Div);
BENCHMARK(BM_Number38_Cmp);
BENCHMARK(BM_Number_FromText);
BENCHMARK(BM_Number_ToText);
BENCHMARK(BM_Number_ToBytes);

#ifdef QZ_HAVE_DECIMAL128
using std::decimal::decimal128;

// The peer reads the same texts through our parser and an exact integer
// scaling, so both sides work on equal values.
decimal128 toPeer(const core::Number& n) {
  // The value is the digit string times ten to the exponent, negated if the flag is set. Digits 25
  // with exponent -2 go 2, 25, then 2.5 and 0.25.
  core::Decimal d = n.toDecimal();
  decimal128 v(0);
  // decimal128 holds 34 significant digits, so a longer digit string is rounded as its tail is
  // added.
  for (char c : d.digits) v = v * decimal128(10) + decimal128(c - '0');
  // At most one of these two loops runs, depending on the sign of the exponent; at zero neither
  // does.
  for (int e = d.exponent; e > 0; --e) v *= decimal128(10);
  for (int e = d.exponent; e < 0; ++e) v /= decimal128(10);
  return d.negative ? -v : v;
}

template <size_t N>
std::array<decimal128, kCount> peers(const char* const (&src)[N]) {
  std::array<decimal128, kCount> out;
  // Going through numbers() keeps the same order, so slot i holds the same source value on both
  // sides and the same pairs are timed.
  auto n = numbers(src);
  for (size_t i = 0; i < kCount; ++i) out[i] = toPeer(n[i]);
  return out;
}

// Kept the same as runNumber in pairing and loop overhead, so that the two sides differ only in
// the operation. A change to one belongs in the other.
template <class Op>
void runPeer(benchmark::State& state, const std::array<decimal128, kCount>& a, Op op) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = op(a[i % kCount], a[(i + 1) % kCount]);
    benchmark::DoNotOptimize(r);
    ++i;
  }
}
const auto& p18() {
  static auto v = peers(k18);
  return v;
}
const auto& p38() {
  static auto v = peers(k38);
  return v;
}
void BM_Peer18_Add(benchmark::State& s) { runPeer(s, p18(), [](auto x, auto y) { return x + y; }); }
void BM_Peer18_Mul(benchmark::State& s) { runPeer(s, p18(), [](auto x, auto y) { return x * y; }); }
void BM_Peer18_Div(benchmark::State& s) { runPeer(s, p18(), [](auto x, auto y) { return x / y; }); }
// The peer's comparison is a single less-than giving a bool, where the NUMBER side calls
// compare().
void BM_Peer18_Cmp(benchmark::State& s) { runPeer(s, p18(), [](auto x, auto y) { return x < y; }); }
void BM_Peer38_Add(benchmark::State& s) { runPeer(s, p38(), [](auto x, auto y) { return x + y; }); }
void BM_Peer38_Mul(benchmark::State& s) { runPeer(s, p38(), [](auto x, auto y) { return x * y; }); }
void BM_Peer38_Div(benchmark::State& s) { runPeer(s, p38(), [](auto x, auto y) { return x / y; }); }
void BM_Peer38_Cmp(benchmark::State& s) { runPeer(s, p38(), [](auto x, auto y) { return x < y; }); }
BENCHMARK(BM_Peer18_Add);
BENCHMARK(BM_Peer18_Mul);
BENCHMARK(BM_Peer18_Div);
BENCHMARK(BM_Peer18_Cmp);
BENCHMARK(BM_Peer38_Add);
BENCHMARK(BM_Peer38_Mul);
BENCHMARK(BM_Peer38_Div);
BENCHMARK(BM_Peer38_Cmp);
#endif

}  // namespace

constexpr const char* kUsage =
    "usage: bench_number [--benchmark_...]\n\nNUMBER arithmetic on typical and full-precision values, beside a decimal peer.\n";

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, kUsage); }
