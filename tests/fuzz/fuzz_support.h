// What the fuzz harnesses share: the whole game context made once for the
// process (the engine's registrations, the windowless device over the null
// video driver, the application with its content manager, the game's node
// classes), and readers over the input bytes named like the content file
// they stand for.
#pragma once

#include "engine/core/file_objects.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "game/app/game_node_classes.h"
#include "tests/support/game_context.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace game::fuzz {

// The context lives until the process ends; the game's warnings about the
// input are what fuzzing produces by the thousand, so the logger is quiet.
inline test::GameTestContext& context() {
    static std::unique_ptr<test::GameTestContext> made = [] {
        auto c = std::make_unique<test::GameTestContext>();
        registerStartupNodeClasses();
        registerGameNodeClasses();
        (void)getLogger()->setSink([](s32, std::string_view) {});
        return c;
    }();
    return *made;
}

// A file over a copy of the input, named `name`.
inline RefHandle<IInputFile> inputFile(const uint8_t* data, size_t size, const c16* name) {
    const s32 length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<s32>(size);
    u8* copy = new u8[length > 0 ? static_cast<size_t>(length) : 1];
    if (length > 0) std::memcpy(copy, data, static_cast<size_t>(length));
    return RefHandle<IInputFile>::adopt(new MemoryFile(copy, length, stringw(name), true));
}

inline RefHandle<XmlReader> xmlInput(const uint8_t* data, size_t size, const c16* name) {
    RefHandle<IInputFile> file = inputFile(data, size, name);
    return RefHandle<XmlReader>::adopt(createXmlReaderFromFile(file.get()));
}

}  // namespace game::fuzz
