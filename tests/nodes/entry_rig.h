// What the edit-field and list tests share: a scene on a manager whose
// device clock the test steps by hand, a template collection filled before
// the scene is entered, a fixed-width font with one drawable page, key
// events built from short descriptions, and texts read back as 8-bit text.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/device/engine_device.h"
#include "engine/device/timer.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/template_collection_node.h"
#include "engine/video/image/image.h"
#include "tests/scene/scene_rig.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {

inline std::string narrow(const stringw& text) {
    std::string out;
    for (u32 i = 0; i < text.size(); ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

inline stringw widen(const std::string& text) {
    stringw out;
    for (char c : text) {
        const c16 unit[2] = {static_cast<c16>(static_cast<unsigned char>(c)), 0};
        out.append(unit);
    }
    return out;
}

// A device whose clock moves only when the test says so.
class SteppedClockDevice : public EngineDevice {
public:
    explicit SteppedClockDevice(u64 startMs)
        : EngineDevice(DeviceCreationRecord()), source(makeRef<ManualClockSource>(startMs)) {
        setClock(makeRef<Timer>(source));
    }
    void pass(u32 ms) { source->advance(ms); }

    RefHandle<ManualClockSource> source;

protected:
    ~SteppedClockDevice() override = default;
};

// Every character is the same 8 x 10 glyph with no spacing, so glyph k of
// a line spans x 8k - 0.5 to 8k + 8.5 and line l starts at y 10 l.
class FixedFont : public FontBase {
public:
    FixedFont() : FontBase(ResourceKey(nullptr, stringw(u"fixed"))) {
        image_ = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 64});
        driverTexture_ = makeRef<MemoryTexture>(image_.get(), ColorFormat::A8R8G8B8);
        page_ = makeRef<ImageTexture>(ResourceKey(), stringw(u"page.png"), driverTexture_.get());
        textures_.push_back(makeRef<AtlasTexture>(ResourceKey(), page_.get(), rect(0, 0, 1, 1), vector2d(0, 0),
                                                   vector2d(0, 0)));
        Glyph glyph;
        glyph.rectangle = rect(0, 0, 8, 10);
        glyph.width = 8.0f;
        glyph.height = 10.0f;
        glyphs_.push_back(glyph);
        updateLineHeight();
    }
    bool readXml(XmlReader*) override { return false; }
    bool writeXml(XmlWriter*) const override { return false; }

protected:
    ~FixedFont() override = default;

private:
    RefHandle<Image> image_;
    RefHandle<MemoryTexture> driverTexture_;
    RefHandle<ImageTexture> page_;
};

// One key press: a named key or a typed character.
struct KeyPress {
    u32 virtualKey;
    c16 character;
};

namespace keys {
inline constexpr KeyPress Backspace{8, 8};
inline constexpr KeyPress Enter{13, 13};
inline constexpr KeyPress Escape{27, 27};
inline constexpr KeyPress End{35, 0};
inline constexpr KeyPress Home{36, 0};
inline constexpr KeyPress Left{37, 0};
inline constexpr KeyPress Up{38, 0};
inline constexpr KeyPress Right{39, 0};
inline constexpr KeyPress Down{40, 0};
inline constexpr KeyPress Delete{46, 0};
inline constexpr KeyPress CtrlA{'A', 1};
// A typed character, sent as a character: letters and digits on their keys,
// space and the control characters on theirs, and any other character on
// the key Windows gives a character without a key of its own (VK_PACKET),
// so that "%" never arrives as Left, "." as Delete or "#" as End.
inline constexpr u32 kCharacterKey = 0xE7;
inline KeyPress typed(c16 c) {
    if (c >= u'a' && c <= u'z') return KeyPress{static_cast<u32>(c - u'a' + u'A'), c};
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' || c < 0x20) {
        return KeyPress{static_cast<u32>(c), c};
    }
    return KeyPress{kCharacterKey, c};
}
}  // namespace keys

inline RefHandle<CEventInputKeyDown> keyDown(const KeyPress& key) {
    return makeRef<CEventInputKeyDown>(key.character, key.virtualKey, false, false, false, false);
}

// A scene "Scene" (800 x 600) on a manager over a stepped-clock device,
// with a template collection the test fills before enter().
struct EntryRig : JournalLines {
    RefHandle<SteppedClockDevice> device;
    RefHandle<CTimerManager> queueTimers = makeRef<CTimerManager>();
    RefHandle<SceneManager> manager;
    RefHandle<TemplateCollectionNode> collection = named<TemplateCollectionNode>("Templates");
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");

    explicit EntryRig(u64 clockStartMs = 10000)
        : device(makeRef<SteppedClockDevice>(clockStartMs)), manager(makeRef<SceneManager>(plainKey(), device.get())) {
        (void)device->addListener(queueTimers.get(), 2);
        manager->setTimerManager(queueTimers.get());
        scene->setBounds({800, 600, 0});
    }
    ~EntryRig() {
        manager->setTimerManager(nullptr);
        device->removeListener(queueTimers.get());
    }
    EntryRig(const EntryRig&) = delete;
    EntryRig& operator=(const EntryRig&) = delete;

    // A template of the collection, to be filled by the test.
    BaseNode* addTemplate(const char* name, f32 width, f32 height) {
        RefHandle<BaseNode> root = named<BaseNode>(name, collection.get());
        root->setBounds({width, height, 0});
        return root.get();
    }
    // Registers the templates and makes the scene the root scene.
    void enter() {
        collection->afterLoad();
        manager->setTemplateCollection(collection.get());
        EXPECT_TRUE(manager->setRootScene(scene.get()));
        step(1);
    }
    // Delivers the queued events.
    void step(u32 ms) {
        RefHandle<CEvent> update = makeRef<CEventSystemFlowUpdate>(ms);
        (void)device->postEvent(update.get());
    }
};

}  // namespace kyr::test
