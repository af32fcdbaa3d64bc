// The objects configurations (buildings, workers, worker state times), read
// into one configuration as the game reads the three files.
#include "game/config/objects_configuration.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)game::fuzz::context();
    using namespace game;
    RefHandle<ObjectsConfiguration> objects = makeRef<ObjectsConfiguration>();
    if (RefHandle<XmlReader> reader = fuzz::xmlInput(data, size, u"levels/common/BuildingsConfiguration.xml")) {
        (void)objects->load(*reader);
    }
    return 0;
}
