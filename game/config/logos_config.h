// The list of logos the logos scene shows, from "logos/Logos.xml".
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace kyr {
class XmlReader;
}

namespace game {

using namespace ::kyr;

// One logo: an atlas-texture path, how long it shows, whether a key or a
// click may skip it, whether it is stretched to the screen, and the colour
// behind it.
struct LogoEntry {
    stringc image;
    s32 timeMs = 0;
    bool skippable = false;
    bool stretched = false;
    u32 bgColor = 0;
};

// A main-menu logo; nothing in the game shows these.
struct MainMenuLogoEntry {
    stringc image;
    vector2d position{0.0f, 0.0f};
    stringc url;
};

class GLogosConfig : public virtual RefCounted {
public:
    GLogosConfig() = default;

    // Appends the entries of the document, up to the end of "Logos".
    void load(XmlReader& reader);

    // In file order; the logos scene takes each entry off when it shows it.
    array<LogoEntry> logos;
    array<MainMenuLogoEntry> mainMenuLogos;

protected:
    ~GLogosConfig() override = default;
};

}  // namespace game
