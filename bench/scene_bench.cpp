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

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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
    ~Fixture() { if (!std::getenv("KYR_KEEP_SCENE")) std::filesystem::remove(path); }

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

// The node count and the heap a live tree takes, measured once.
struct TreeSize {
    u32 nodes = 0;
    size_t heap = 0;
};
const TreeSize& treeSize() {
    static const TreeSize size = [] {
        TreeSize s;
        const size_t before = mallinfo2().uordblks;
        RefHandle<Resource> probe = fixture().load();
        s.heap = mallinfo2().uordblks - before;
        s.nodes = countNodes(dynamic_cast<BaseNode*>(probe.get()));
        return s;
    }();
    return size;
}

void BM_SceneFileToLiveTree(benchmark::State& state) {
    Fixture& f = fixture();
    const u32 nodes = treeSize().nodes;
    const size_t heap = treeSize().heap;
    for (auto _ : state) {
        RefHandle<Resource> tree = f.load();
        benchmark::DoNotOptimize(tree.get());
    }
    state.counters["trees/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["nodes"] = nodes;
    state.counters["file_bytes/node"] = static_cast<double>(f.bytes.size()) / nodes;
    state.counters["heap_bytes/node"] = static_cast<double>(heap) / nodes;
}
BENCHMARK(BM_SceneFileToLiveTree)->Name("scene_file/engine")->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PugixmlParseOfTheSameFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Read from disk as the engine does, with one plain read of the
        // whole file into a buffer of its size, then parse into pugixml's
        // document (the encoding, UTF-16, detected from the mark).
        const int fd = open(f.path.c_str(), O_RDONLY);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            if (fd >= 0) close(fd);
            state.SkipWithError("could not open the scene file");
            break;
        }
        std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(info.st_size)]);
        const ssize_t got = read(fd, bytes.get(), static_cast<size_t>(info.st_size));
        close(fd);
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer_inplace(bytes.get(), got > 0 ? static_cast<size_t>(got) : 0));
    }
}
BENCHMARK(BM_PugixmlParseOfTheSameFile)->Name("scene_file/pugixml")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    kyr::bench::initializeInterleaved(&argc, argv);
    kyr::bench::fixMallocThresholds();
    const Fixture& f = fixture();
    (void)treeSize();
    std::printf("peer: pugixml %d.%d, parse into its DOM (load_buffer_inplace) after one plain read of the file;\n"
                "engine: the content manager's read of the same file into a live node tree (caching off);\n"
                "%u nodes (up to %u children each), %zu bytes of UTF-16, %.1f bytes a node; one thread;\n"
                "fastest of 5 repetitions\n\n",
                PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10, kNodes, kChildrenPerNode, f.bytes.size(),
                static_cast<double>(f.bytes.size()) / kNodes);
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const std::optional<double> ratio = reporter.ratio("scene_file/engine/", "scene_file/pugixml/")) {
        std::printf("\nscene file to live tree / pugixml parse of the same file (goal: at most 2.0): %.2f\n", *ratio);
    }
    benchmark::Shutdown();
    return 0;
}
