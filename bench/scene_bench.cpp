// Scene-file instantiation: a generated scene file of 10,000 nodes (names,
// positions, tints, a state with animators on every tenth node) read from
// disk into a live node tree through the content manager, with caching off
// so that every iteration builds the whole tree. Reports trees per second,
// file bytes and heap bytes per node, and the time as a ratio to parsing the
// same file into a pugixml document (the tree-building cost over a plain
// DOM parse).
#include "engine/core/file_system.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/scene/base_node.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/set_animators.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace kyr;

constexpr u32 kNodes = 10000;
constexpr u32 kChildrenPerNode = 20;

struct Fixture {
    RefHandle<CFileSystem> fileSystem = makeRef<CFileSystem>();
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    RefHandle<CContentProcessorsManager> processors =
        makeRef<CContentProcessorsManager>(nullptr, nullptr, fileSystem.get(), factory.get());
    RefHandle<CContentManager> manager = makeRef<CContentManager>(nullptr, fileSystem.get(), processors.get());
    std::filesystem::path path = std::filesystem::temp_directory_path() / "kyr_scene_bench.kscn";
    std::string bytes;

    Fixture() {
        // A broad tree: every node has up to kChildrenPerNode children.
        std::vector<RefHandle<BaseNode>> nodes;
        nodes.push_back(makeRef<BaseNode>(makeContentKey(manager.get(), u"bench"), nullptr, nullptr));
        for (u32 i = 1; i < kNodes; ++i) {
            BaseNode* parent = nodes[(i - 1) / kChildrenPerNode].get();
            RefHandle<BaseNode> node = makeRef<BaseNode>(makeContentKey(manager.get(), u""), parent, nullptr);
            node->setName(NameId(stringc("node") + stringc(static_cast<s32>(i))));
            node->setPosition({static_cast<f32>(i % 1280), static_cast<f32>(i % 720), 0.0f});
            if (i % 3 == 0) node->setTintColor(color(0x80FFFFFFu));
            if (i % 10 == 0) {
                RefHandle<NodeState> state = makeRef<NodeState>(NameId("Show"));
                RefHandle<SetProps> show = makeRef<SetProps>();
                RefHandle<PropertySet> values = makeRef<PropertySet>();
                values->add("Visible", CPropertyDataBool::create(true));
                show->setProperties(values);
                state->addStartAnimator(show.get());
                node->addState(state.get());
            }
            nodes.push_back(node);
        }
        if (!manager->save(kContentSceneNode, nodes[0].get(), fromUtf8(path.string().c_str()), nullptr)) {
            std::fprintf(stderr, "could not write %s\n", path.string().c_str());
            std::abort();
        }
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        manager->setCachingEnabled(false);
    }
    ~Fixture() { std::filesystem::remove(path); }

    RefHandle<Resource> load() { return manager->get(kContentSceneNode, fromUtf8(path.string().c_str()), false); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

u32 countNodes(const BaseNode* node) {
    u32 count = 1;
    for (const BaseNode* child : node->getChildren()) count += countNodes(child);
    return count;
}

double secondsPerTree = 0.0;
double secondsPerParse = 0.0;

void BM_SceneFileToLiveTree(benchmark::State& state) {
    Fixture& f = fixture();
    const size_t before = mallinfo2().uordblks;
    RefHandle<Resource> probe = f.load();
    const size_t heap = mallinfo2().uordblks - before;
    const u32 nodes = countNodes(dynamic_cast<BaseNode*>(probe.get()));
    probe = nullptr;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RefHandle<Resource> tree = f.load();
        benchmark::DoNotOptimize(tree.get());
    }
    secondsPerTree =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.counters["trees/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["nodes"] = nodes;
    state.counters["file_bytes/node"] = static_cast<double>(f.bytes.size()) / nodes;
    state.counters["heap_bytes/node"] = static_cast<double>(heap) / nodes;
}
BENCHMARK(BM_SceneFileToLiveTree)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseOfTheSameFile(benchmark::State& state) {
    Fixture& f = fixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Read from disk as the engine does, then parse (UTF-16 detected).
        std::ifstream in(f.path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(bytes.data(), bytes.size()));
    }
    secondsPerParse =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
}
BENCHMARK(BM_PugixmlParseOfTheSameFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (secondsPerTree > 0.0 && secondsPerParse > 0.0) {
        std::printf("scene file to live tree / pugixml parse of the same file: %.2f\n", secondsPerTree / secondsPerParse);
    }
    benchmark::Shutdown();
    return 0;
}
