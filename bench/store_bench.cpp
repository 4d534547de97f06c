// Cost of the store's durable write (one transaction, WAL, synchronous=FULL, so one fsync) against
// its read and an in-memory write, and of the JSON text of a saved record.
//
// The files go to $BALLARENA_BENCH_DIR, else the system temp directory: put it on the disk you
// care about, since a tmpfs makes the fsync free.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/store/JsonRecord.h"
#include "engine/store/KeyValueStore.h"

namespace {

namespace fs = std::filesystem;

struct Save {
    int lvl = 0;
    std::string name;
    int money = 0;

    static constexpr auto jsonFields =
        std::make_tuple(engine::Field("lvl", &Save::lvl), engine::Field("name", &Save::name),
                        engine::Field("money", &Save::money));
};

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("BALLARENA_BENCH_DIR");
        std::string pattern =
            ((base && *base) ? fs::path(base) : fs::temp_directory_path()) / "store-bench-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

const std::string kSaveText = R"({"lvl":3,"name":"Ann","money":120})";

void BM_SetStringDurable(benchmark::State& state) {
    TempDir dir;
    auto store = engine::KeyValueStore::Open(dir.Path().string());
    if (!store) {
        state.SkipWithError("cannot open a store in the bench directory");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Alternate values so every write really changes the row.
        benchmark::DoNotOptimize(store->SetString("Save", (++i & 1) ? kSaveText : "{}"));
    }
}
BENCHMARK(BM_SetStringDurable)->Unit(benchmark::kMicrosecond);

void BM_SetStringInMemory(benchmark::State& state) {
    auto store = engine::KeyValueStore::OpenInMemory();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->SetString("Save", (++i & 1) ? kSaveText : "{}"));
    }
}
BENCHMARK(BM_SetStringInMemory)->Unit(benchmark::kMicrosecond);

void BM_GetString(benchmark::State& state) {
    TempDir dir;
    auto store = engine::KeyValueStore::Open(dir.Path().string());
    if (!store || !store->SetString("Save", kSaveText)) {
        state.SkipWithError("cannot open a store in the bench directory");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(store->GetString("Save"));
}
BENCHMARK(BM_GetString)->Unit(benchmark::kMicrosecond);

void BM_OpenStore(benchmark::State& state) {
    TempDir dir;
    {
        auto store = engine::KeyValueStore::Open(dir.Path().string());
        if (!store || !store->SetString("Save", kSaveText)) {
            state.SkipWithError("cannot open a store in the bench directory");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(engine::KeyValueStore::Open(dir.Path().string()));
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMicrosecond);

void BM_SaveToJson(benchmark::State& state) {
    const Save save{3, "Ann", 120};
    for (auto _ : state) benchmark::DoNotOptimize(engine::ToJson(save));
}
BENCHMARK(BM_SaveToJson);

void BM_SaveFromJson(benchmark::State& state) {
    Save save;
    for (auto _ : state) benchmark::DoNotOptimize(engine::FromJson(kSaveText, save));
}
BENCHMARK(BM_SaveFromJson);

}  // namespace

BENCHMARK_MAIN();
