// What the variables list pays for its order and its row texts on every rebuild: 10,000 variables
// sorted by key (numbers by value, the user's locale) and one row's texts built for each.
// Target: sorting and building the texts of 10,000 keys together under 20 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Variables/VariableRow.hpp"
#include "Tolvo/Screens/Variables/VariableSorting.hpp"

namespace {

using namespace tolvo;

constexpr int kVariables = 10000;

// Keys as people write them: a few dozen prefixes, service names, numbered variants in either letter
// case, some secret, some with notes; shuffled so the sort has work to do.
const std::vector<std::shared_ptr<Variable>>& variables() {
    static const std::vector<std::shared_ptr<Variable>> list = [] {
        const std::vector<std::string> prefixes = {"API",    "DATABASE",    "REDIS",  "STRIPE",  "AWS",
                                                   "SENTRY", "NEXT_PUBLIC", "GITHUB", "OPENAI",  "SMTP",
                                                   "JWT",    "OAUTH",       "S3",     "FEATURE", "app"};
        const std::vector<std::string> suffixes = {"KEY", "URL", "SECRET", "TOKEN", "HOST", "PORT", "ID", "region", "DSN"};
        std::mt19937 random(20261214);
        std::vector<std::shared_ptr<Variable>> made;
        made.reserve(kVariables);
        for (int i = 0; i < kVariables; ++i) {
            const std::string key = prefixes[random() % prefixes.size()] + "_SERVICE" + std::to_string(random() % 400) + "_" +
                                    suffixes[random() % suffixes.size()] + "_" + std::to_string(i % 37);
            const bool secret = i % 3 == 0;
            std::optional<std::string> notes;
            if (i % 5 == 0) notes = "rotated on " + std::to_string(1 + i % 28) + " March";
            made.push_back(Variable::create(key, "value-" + std::to_string(i), secret, notes, i, {}, std::nullopt));
        }
        std::shuffle(made.begin(), made.end(), random);
        return made;
    }();
    return list;
}

void BM_SortTenThousandKeysAndBuildTheirRowTexts(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::shared_ptr<Variable>> sorted = variables();
        app::sortVariablesByKey(sorted);
        std::vector<app::VariableRowTexts> rows;
        rows.reserve(sorted.size());
        for (const auto& variable : sorted)
            rows.push_back(app::variableRowTexts(*variable, app::CopyFlash::none, variable->isShared()));
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SortTenThousandKeysAndBuildTheirRowTexts)->Unit(benchmark::kMillisecond);

void BM_SortTenThousandKeys(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::shared_ptr<Variable>> sorted = variables();
        app::sortVariablesByKey(sorted);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SortTenThousandKeys)->Unit(benchmark::kMillisecond);

// For comparison: the same order reached by collating both keys at every comparison.
void BM_SortTenThousandKeysComparingPairs(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::shared_ptr<Variable>> sorted = variables();
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return text::localizedStandardLess(a->key(), b->key()); });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SortTenThousandKeysComparingPairs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
