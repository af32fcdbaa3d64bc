// A level scene file ("Level.kscn") read by the scene processor with the
// game's node classes registered, under the node budget the game sets for
// a level's scene file.
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_ids.h"
#include "game/base/game_limits.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace game;
    game::test::GameTestContext& context = fuzz::context();
    CContentManager* content = context.app() ? context.app()->content() : nullptr;
    if (!content) return 0;
    const stringw path(u"levels/level1/Level.kscn");
    IContentProcessor* processor =
        content->getProcessors() ? content->getProcessors()->getProcessor(kContentSceneNode) : nullptr;
    if (!processor) return 0;
    RefHandle<IInputFile> file = fuzz::inputFile(data, size, path.c_str());
    NodeBudgetScope budget(getServices().getNodeFactory(), limits::kMaxLevelSceneNodes, path);
    RefHandle<Resource> loaded = processor->load(content, file.get(), ResourceKey());
    return 0;
}
