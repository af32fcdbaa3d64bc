// The global configuration ("GlobalConfig.xml") and the logos list
// ("Logos.xml").
#include "game/config/global_config.h"
#include "game/config/logos_config.h"
#include "tests/fuzz/fuzz_support.h"

// Gives the same bytes to two loaders in turn, each with a reader of its own so that neither
// starts where the other stopped; bytes that give no reader skip that loader, and the shared
// context is made first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)game::fuzz::context();
    using namespace game;
    if (RefHandle<XmlReader> reader = fuzz::xmlInput(data, size, u"levels/common/GlobalConfig.xml")) {
        RefHandle<GGlobalConfig> config = makeRef<GGlobalConfig>();
        config->load(*reader, nullptr);
    }
    if (RefHandle<XmlReader> reader = fuzz::xmlInput(data, size, u"logos/Logos.xml")) {
        RefHandle<GLogosConfig> logos = makeRef<GLogosConfig>();
        logos->load(*reader);
    }
    return 0;
}
