// Cost of scene data: a scene load of 1,000 objects from JSON (parse, two passes, every OnCreate,
// destruction of the scene), the JSON parse alone for comparison, and a copy of a small template
// as the game makes them in play (balls, coins). Build Release to quote numbers.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Core.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"

namespace {

using namespace engine;

// A typical game component: a few tuning numbers, a vector, a name and a reference.
struct BenchMover : Component {
    float speed = 0;
    int hp = 0;
    Vector3 offset;
    std::string label;
    Ref<SceneObject> target;
    int created = 0;
    void OnCreate() override { ++created; }
};

void Register() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry::Instance()
        .Component<BenchMover>("BenchMover")
        .Field("speed", &BenchMover::speed)
        .Field("hp", &BenchMover::hp)
        .Field("offset", &BenchMover::offset)
        .Field("label", &BenchMover::label)
        .Field("target", &BenchMover::target);
}

// `roots` root objects with `children` children each; every object has an id, a placement and one
// BenchMover whose reference points at an object elsewhere in the file (by id) or by path.
std::string MakeScene(int roots, int children) {
    std::string s = "{\"objects\": [\n";
    const int total = roots * (children + 1);
    int n = 0;
    auto object = [&](int index) {
        std::string o = "{\"name\": \"Obj" + std::to_string(index) + "\", \"id\": \"o" +
                        std::to_string(index) + "\", \"position\": [" + std::to_string(index % 17) +
                        ", 0, " + std::to_string(index % 5) + "], \"rotation\": [0, " +
                        std::to_string(index % 360) + ", 0]";
        std::string ref =
            index % 2 ? "\"o" + std::to_string((index * 7919) % total) + "\"" : "null";
        o += ", \"components\": [{\"type\": \"BenchMover\", \"speed\": 2.5, \"hp\": 3, \"offset\": "
             "[0, 1, 0], "
             "\"label\": \"mover\", \"target\": " +
             ref + "}]";
        return o;
    };
    for (int r = 0; r < roots; ++r) {
        if (r) s += ",\n";
        s += object(n++);
        if (children > 0) {
            s += ", \"children\": [";
            for (int c = 0; c < children; ++c) {
                if (c) s += ", ";
                s += object(n++) + "}";
            }
            s += "]";
        }
        s += "}";
    }
    s += "\n]}\n";
    return s;
}

void BM_LoadScene1000(benchmark::State& state) {
    Register();
    const int children = static_cast<int>(state.range(0));
    const int roots = 1000 / (children + 1);
    const std::string text = MakeScene(roots, children);
    for (auto _ : state) {
        LoadResult r = SceneLoader::LoadText(text, "Bench", "scenes/Bench.json");
        if (!r) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.scene->ObjectCount());
    }
    state.SetItemsProcessed(state.iterations() * roots * (children + 1));
    state.counters["objects"] = roots * (children + 1);
    state.counters["json_bytes"] = static_cast<double>(text.size());
}
// 0: 1,000 root objects; 3: 250 roots with 3 children each.
BENCHMARK(BM_LoadScene1000)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ParseJsonOnly1000(benchmark::State& state) {
    const std::string text = MakeScene(250, 3);
    for (auto _ : state) {
        JsonDocument j;
        JsonDocument::Parse(text, j, nullptr);
        benchmark::DoNotOptimize(j.Root().Size());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseJsonOnly1000)->Unit(benchmark::kMillisecond);

// The same 1,000 objects read from assets/scenes/ by name, as the scene manager loads them.
void BM_LoadSceneFile1000(benchmark::State& state) {
    Register();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ballarena-bench-XXXXXX").string();
    const std::filesystem::path root = mkdtemp(pattern.data());
    std::filesystem::create_directories(root / "scenes");
    std::ofstream(root / "scenes/Bench.json") << MakeScene(250, 3);
    Assets::SetRoot(root.string());
    for (auto _ : state) {
        LoadResult r = SceneLoader::Load("Bench");
        if (!r) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.scene->ObjectCount());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    Assets::SetRoot({});
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadSceneFile1000)->Unit(benchmark::kMillisecond);

// The same template, every copy read from its JSON again (as copies were made before templates
// kept their original).
class ReadFromJson final : public TemplateAsset {
public:
    explicit ReadFromJson(Template inner) : inner_(std::move(inner)) {}
    SceneObject* Build(Scene& scene) const override { return SceneLoader::BuildTemplateFromJson(inner_, scene); }

private:
    Template inner_;
};

// One copy of a 4-object template (root and three parts, one reference inside), destroyed at the
// end of the same frame, as a ball or a coin is in play. Arg 0: from the kept original; 1: read
// from the JSON.
void BM_InstantiateTemplate(benchmark::State& state) {
    Register();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ballarena-bench-XXXXXX").string();
    const std::filesystem::path root = mkdtemp(pattern.data());
    std::filesystem::create_directories(root / "templates");
    std::ofstream(root / "templates/Ball.json") << R"({"name": "Ball", "components": [
        {"type": "BenchMover", "speed": 9, "hp": 1, "label": "ball", "target": "Ball/Trail"}],
        "children": [{"name": "Trail"}, {"name": "Glow"}, {"name": "Shadow"}]})";
    Assets::SetRoot(root.string());
    SceneLoader::ClearTemplateCache();
    TemplateResult t = SceneLoader::LoadTemplate("Ball");
    if (!t) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    const Template used = state.range(0) == 0 ? t.asset : std::make_shared<ReadFromJson>(t.asset);
    Time::Reset();
    Scene scene("Bench");
    for (auto _ : state) {
        SceneObject* copy = scene.Instantiate(used, Vector3(1, 2, 3), Quaternion::Identity());
        benchmark::DoNotOptimize(copy);
        scene.Destroy(copy);
        scene.EndFrame();
    }
    state.SetItemsProcessed(state.iterations());
    SceneLoader::ClearTemplateCache();
    Assets::SetRoot({});
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_InstantiateTemplate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
