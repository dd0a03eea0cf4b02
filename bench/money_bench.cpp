// Formatting grid amounts by a display mask (rounded half away from zero,
// integer digits grouped by threes), beside std::to_chars writing the same
// values as doubles with two decimals: the least any number formatting costs.

#include "core/money.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <vector>

namespace {

using ardvion::core::AmountFormatMask;
using ardvion::core::Decimal;
using ardvion::core::FormatAmount;

// Amounts as a deals page holds them: kopecks up to tens of millions, a few negative.
std::vector<Decimal> Amounts()
{
    std::mt19937_64 random(20240305);
    std::uniform_int_distribution<std::int64_t> cents(1, 5'000'000'000);
    std::vector<Decimal> amounts;
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t value = cents(random) >> (i % 24);
        amounts.push_back(Decimal::FromScaled(i % 10 == 0 ? -value : value, 2));
    }
    return amounts;
}

void ToCharsBaseline(benchmark::State& state)
{
    std::vector<double> amounts;
    for (const Decimal& amount : Amounts())
        amounts.push_back(amount.ToDouble());
    char buffer[64];
    for (auto _ : state) {
        for (const double amount : amounts) {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
            benchmark::DoNotOptimize(result.ptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(amounts.size()));
}
BENCHMARK(ToCharsBaseline);

void DecimalToFixed(benchmark::State& state)
{
    const std::vector<Decimal> amounts = Amounts();
    for (auto _ : state) {
        for (const Decimal& amount : amounts)
            benchmark::DoNotOptimize(amount.ToFixed(2));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(amounts.size()));
}
BENCHMARK(DecimalToFixed);

void FormatAmountByMask(benchmark::State& state)
{
    const std::vector<Decimal> amounts = Amounts();
    const std::string mask = AmountFormatMask(2);
    for (auto _ : state) {
        for (const Decimal& amount : amounts)
            benchmark::DoNotOptimize(FormatAmount(amount, mask));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(amounts.size()));
}
BENCHMARK(FormatAmountByMask);

}  // namespace
