// A level configuration ("LevelConfiguration.xml"): the level's description,
// its stages and objectives, read as the game-play scene reads them.
#include "game/config/level_description.h"
#include "game/rules/level_objective.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)game::fuzz::context();
    using namespace game;
    const c16* name = u"levels/level1/LevelConfiguration.xml";
    if (RefHandle<XmlReader> reader = fuzz::xmlInput(data, size, name)) {
        RefHandle<LevelDescription> description = makeRef<LevelDescription>();
        (void)description->readXml(*reader);
    }
    if (RefHandle<XmlReader> reader = fuzz::xmlInput(data, size, name)) {
        RefHandle<GLevelObjective> objective = makeRef<GLevelObjective>();
        (void)objective->readXml(reader.get());
    }
    return 0;
}
