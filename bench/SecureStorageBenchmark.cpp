// The secrets file at 10,000 entries: one save, a cold read (decrypt and parse the whole file), a
// warm read (served from the cache after checking that the file is unchanged), and a read through the
// keychain service, which asks the file first and compares the keyring's item (in memory here) with it.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "TolvoCore/Common/Uuid.hpp"
#include "TemporaryFolder.hpp"

namespace fs = std::filesystem;
using tolvo::SecureStorage;
using tolvo::Uuid;

namespace {

constexpr int secretCount = 10000;

struct Fixture {
    // Declared first, so removed last.
    tolvo::testing::TemporaryFolder folder;
    std::unique_ptr<SecureStorage> storage;
    std::vector<Uuid> ids;

    Fixture() {
        storage = std::make_unique<SecureStorage>(folder.path());
        std::map<Uuid, std::string> secrets;
        for (int i = 0; i < secretCount; ++i) {
            ids.push_back(Uuid::random());
            secrets[ids.back()] = "sk-live-" + std::to_string(i) + "-0123456789abcdefghijklmnopqrstuvwxyz";
        }
        storage->saveAll(secrets);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void saveOne(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        f.storage->save("rotated-value-" + std::to_string(i), f.ids[i % f.ids.size()]);
        ++i;
    }
    state.counters["file bytes"] = static_cast<double>(fs::file_size(f.folder.path() / "secrets.encrypted"));
}

void saveManyHundred(benchmark::State& state) {
    auto& f = fixture();
    std::vector<std::pair<Uuid, std::string>> batch;
    for (int i = 0; i < 100; ++i) batch.emplace_back(f.ids[static_cast<std::size_t>(i)], "batched-" + std::to_string(i));
    for (auto _ : state) benchmark::DoNotOptimize(f.storage->saveMany(batch));
}

void coldRead(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        f.storage->clearCache();
        benchmark::DoNotOptimize(f.storage->retrieve(f.ids[i++ % f.ids.size()]));
    }
}

void warmRead(benchmark::State& state) {
    auto& f = fixture();
    f.storage->retrieve(f.ids[0]);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.storage->retrieve(f.ids[i++ % f.ids.size()]));
}

void keychainRead(benchmark::State& state) {
    auto& f = fixture();
    tolvo::platform::MemoryKeyring keyring;
    tolvo::KeychainService keychain(keyring, *f.storage);
    for (const Uuid& id : f.ids) keyring.plant(tolvo::KeychainService::serviceName, id.uuidString(), f.storage->retrieve(id));
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(keychain.retrieve(f.ids[i++ % f.ids.size()]));
}

} // namespace

BENCHMARK(saveOne)->Unit(benchmark::kMillisecond);
BENCHMARK(saveManyHundred)->Unit(benchmark::kMillisecond);
BENCHMARK(coldRead)->Unit(benchmark::kMillisecond);
BENCHMARK(warmRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(keychainRead)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
