// The Theora decoder over any bytes: opened, played to its end in bounded
// steps with every decoded frame converted.
#include "engine/video/image/image.h"
#include "game/nodes/theora_video_decoder.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace game;
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 48});
    TheoraVideoDecoder decoder;
    RefHandle<IInputFile> file = fuzz::inputFile(data, size, u"videos/fuzz.ogv");
    if (!decoder.restart(file.get())) return 0;
    for (u32 step = 0; step < 256 && !decoder.ended; ++step) {
        if (decoder.advance(1000)) decoder.copyFrame(image.get());
    }
    return 0;
}
