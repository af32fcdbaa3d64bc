// A tutorial script ("Tutorial.xml"): its hints, holes, arrows and actions.
#include "game/tutorial/tutorial_script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)game::fuzz::context();
    using namespace game;
    if (RefHandle<XmlReader> reader = fuzz::xmlInput(data, size, u"levels/level1/Tutorial.xml")) {
        RefHandle<TutorialScript> script = makeRef<TutorialScript>();
        script->read(*reader);
    }
    return 0;
}
