// What the game-node tests share: the game context over a content folder
// the test writes (an icon atlas, a fixed-width font, the four hole images,
// scene and template files), drawing through the recording driver, the
// game's node classes registered, and a level view whose answers the test
// sets.
#pragma once

#include "engine/core/text_convert.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/template_collection_node.h"
#include "game/nodes/level_scene_view.h"
#include "game/nodes/dialog_node.h"
#include "game/nodes/distortion_sprite_node.h"
#include "game/nodes/ellipse_movable_node.h"
#include "game/nodes/hint_node.h"
#include "game/nodes/hole_node.h"
#include "game/nodes/marker_node.h"
#include "game/nodes/multi_textured_sprite_node.h"
#include "game/nodes/multiple_holes_node.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "game/nodes/optimized_view_node.h"
#include "game/nodes/self_destruct_node.h"
#include "game/nodes/sprite_batching_node.h"
#include "game/nodes/sprite_proxy_node.h"
#include "tests/support/game_context.h"
#include "tests/support/game_harness.h"
#include "tests/support/image_files.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace kyr {
inline void PrintTo(const vector2d& v, std::ostream* out) { *out << "(" << v.X << ", " << v.Y << ")"; }
inline void PrintTo(const vector3d& v, std::ostream* out) { *out << "(" << v.X << ", " << v.Y << ", " << v.Z << ")"; }
}  // namespace kyr

namespace game::test {

using kyr::test::RecordingDriver;
using kyr::test::TempDir;

// ---- Content ----

// The icons of the atlas "art/icons.xml", as (name, x0, y0, x1, y1) pixel
// rectangles of the 128 x 64 page "art/icons.png".
struct IconRect {
    const char* name;
    s32 x0, y0, x1, y1;
    u32 argb;
};
inline constexpr IconRect kIcons[] = {
    {"gold.png", 0, 0, 24, 24, 0xFFE0C020u},      {"stone.png", 24, 0, 44, 30, 0xFF808890u},
    {"food.png", 44, 0, 68, 24, 0xFF40A040u},     {"materials.png", 68, 0, 96, 24, 0xFFA06030u},
    {"worker.png", 96, 0, 126, 40, 0xFF3060C0u},  {"axe.png", 0, 32, 20, 52, 0xFFC04040u},
    {"frame.png", 64, 40, 96, 64, 0xFF202830u},
};

inline void writeIconAtlas(const TempDir& dir) {
    RefHandle<Image> page = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{128, 64});
    page->fill(color(0u));
    std::string xml = "<AtlasTextureCollection>\n <a f=\"icons.png\"/>\n";
    for (const IconRect& icon : kIcons) {
        for (s32 y = icon.y0; y < icon.y1; ++y)
            for (s32 x = icon.x0; x < icon.x1; ++x) page->setPixel(static_cast<u32>(x), static_cast<u32>(y), color(icon.argb));
        xml += " <t n=\"" + std::string(icon.name) + "\" i=\"0\" r=\"" + std::to_string(icon.x0) + ", " +
               std::to_string(icon.y0) + ", " + std::to_string(icon.x1) + ", " + std::to_string(icon.y1) + "\"/>\n";
    }
    dir.write("art/icons.png", kyr::test::encodePng(page.get()));
    dir.write("art/icons.xml", xml + "</AtlasTextureCollection>\n");
}

// Every glyph of "fonts/mono.xml" is 6 pixels wide and 10 high, with no
// spacing: a text's width is 6 per character and a line is 10 high.
inline constexpr const char* kFontCharacters =
    " 0123456789,/-%.:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr s32 kGlyphWidth = 6;
inline constexpr s32 kGlyphHeight = 10;

inline void writeMonoFont(const TempDir& dir) {
    const std::string characters = kFontCharacters;
    const u32 width = static_cast<u32>(characters.size()) * kGlyphWidth;
    RefHandle<Image> page = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, kGlyphHeight});
    page->fill(color(0xFFFFFFFFu));
    std::string xml = "<Font Type=\"Bitmap\">\n <Texture Filename=\"mono.png\"/>\n";
    for (size_t i = 0; i < characters.size(); ++i) {
        const s32 x0 = static_cast<s32>(i) * kGlyphWidth;
        xml += " <c c=\"" + std::string(1, characters[i]) + "\" r=\"" + std::to_string(x0) + ", 0, " +
               std::to_string(x0 + kGlyphWidth) + ", " + std::to_string(kGlyphHeight) + "\" b=\"0, 0\" a=\"0, 0\"/>\n";
    }
    dir.write("fonts/mono.png", kyr::test::encodePng(page.get()));
    dir.write("fonts/mono.xml", xml + "</Font>\n");
}

// A hole image of side n: black, alpha 0 inside a soft circle and 251 and
// up outside it.
inline RefHandle<Image> makeHoleImage(u32 n) {
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{n, n});
    const f32 centre = static_cast<f32>(n) / 2.0f;
    const f32 inner = centre * 0.6f, outer = centre * 0.9f;
    for (u32 y = 0; y < n; ++y) {
        for (u32 x = 0; x < n; ++x) {
            const f32 dx = static_cast<f32>(x) + 0.5f - centre, dy = static_cast<f32>(y) + 0.5f - centre;
            const f32 d = std::sqrt(dx * dx + dy * dy);
            u32 alpha = 251;
            if (d <= inner) {
                alpha = 0;
            } else if (d < outer) {
                alpha = static_cast<u32>((d - inner) / (outer - inner) * 250.0f);
            } else {
                alpha = 251 + (x + y) % 5;
            }
            image->setPixel(x, y, color(alpha, 0, 0, 0));
        }
    }
    return image;
}

// The four hole images under "common/MicroTutorial/", which a scene file
// one folder further down ("levels/...") names as "../common/...".
inline void writeHoleImages(const TempDir& dir, const std::string& folder = "common/MicroTutorial/") {
    for (u32 n : {110u, 155u, 175u, 200u}) {
        const std::string side = std::to_string(n);
        RefHandle<Image> image = makeHoleImage(n);
        dir.write(folder + "Hole" + side + "x" + side + ".png", kyr::test::encodePng(image.get()));
    }
}

// ---- A level whose answers the test sets ----

class FakeLevel : public GLevelSceneView {
public:
    bool office = true;
    map<NameId, s32> stock;
    map<NameId, s32> workers;  // the office's available workers by kind
    std::set<s32> workerKinds;  // kinds the office keeps a list for
    std::set<s32> characterKinds;
    std::set<s32> hiddenAmounts;  // "AmountVisible" false
    array<HistoryRecord> history;
    array<BaseNode*> onRoadLocations;
    map<BaseNode*, s32> states;

    bool hasMajorOffice() const override { return office; }
    s32 availableWorkers(NameId kind) const override {
        if (!office) return 0;
        auto it = workers.find(kind);
        return it.atEnd() ? 0 : it->value;
    }
    bool hasWorkerKind(NameId kind) const override { return office && workerKinds.count(kind.getId()) != 0; }
    s32 getStock(NameId resource) const override {
        auto it = stock.find(resource);
        return it.atEnd() ? 0 : it->value;
    }
    bool hasStock(NameId resource, s32 n) const override { return getStock(resource) >= n; }
    bool hasWorkers(NameId kind, s32 n) const override { return office && availableWorkers(kind) >= n; }
    bool isCharacterResource(NameId name) const override { return characterKinds.count(name.getId()) != 0; }
    bool isAmountVisible(NameId name) const override { return hiddenAmounts.count(name.getId()) == 0; }
    const array<HistoryRecord>& getHistory() const override { return history; }
    array<BaseNode*> getOnRoadLocations() const override { return onRoadLocations; }
    s32 getBuildingState(const BaseNode* place) const override {
        auto it = states.find(const_cast<BaseNode*>(place));
        return it.atEnd() ? 0 : it->value;
    }
};

// ---- The context ----

// The game context over the rig's content folder, drawing through a
// recording driver, with the game's node classes registered.
class NodesRig {
public:
    TempDir dir;

    // Write the content first; false when the context could not be made.
    [[nodiscard]] bool start(const Dimension2D& screen = {800, 600}) {
        context_ = std::make_unique<GameTestContext>(dir.path().string());
        if (!context_->ready()) return false;
        driver_ = makeRef<RecordingDriver>(screen);
        context_->useVideoDriver(driver_.get());
        registerGameTestClasses();
        return true;
    }

    [[nodiscard]] GameTestContext* context() const { return context_.get(); }
    [[nodiscard]] RecordingDriver* driver() const { return driver_.get(); }
    [[nodiscard]] CContentManager* content() const { return context_->app()->content(); }
    [[nodiscard]] SceneManager* scenes() const { return context_->app()->uiScene(); }

    // A scene file's root, as the content manager hands it out.
    [[nodiscard]] RefHandle<BaseNode> load(const std::string& path) const {
        RefHandle<Resource> loaded = content()->get(kContentSceneNode, fromUtf8(path.c_str()), false);
        return RefHandle<BaseNode>::share(dynamic_cast<BaseNode*>(loaded.get()));
    }

    // The template collection of a file, given to the UI scene manager.
    [[nodiscard]] bool useTemplates(const std::string& path) {
        RefHandle<BaseNode> loaded = load(path);
        auto* collection = dynamic_cast<TemplateCollectionNode*>(loaded.get());
        if (!collection) return false;
        templates_ = RefHandle<TemplateCollectionNode>::share(collection);
        scenes()->setTemplateCollection(collection);
        return true;
    }

    // Loads a scene file and makes it the UI manager's root scene, then lets
    // one frame pass.
    [[nodiscard]] RefHandle<SceneNode> enter(const std::string& path) {
        RefHandle<BaseNode> root = load(path);
        RefHandle<SceneNode> scene = RefHandle<SceneNode>::share(dynamic_cast<SceneNode*>(root.get()));
        if (!scene || !scenes()->setRootScene(scene.get())) return nullptr;
        step(20);
        return scene;
    }

    void step(u32 ms) { context_->step(ms); }
    void run(u32 totalMs, u32 frameMs = 20) { context_->run(totalMs, frameMs); }

private:
    std::unique_ptr<GameTestContext> context_;
    RefHandle<RecordingDriver> driver_;
    RefHandle<TemplateCollectionNode> templates_;
};

// A node found by a path of names, each a direct child (the template root of
// a control counts as its child when the name is not among its children).
inline BaseNode* childPath(BaseNode* node, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (!node) return nullptr;
        BaseNode* next = node->findChild(NameId(name), 1);
        if (!next && node->isKindOf(NodeTypeId::Control)) {
            if (BaseNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) next = root->findChild(NameId(name), 1);
        }
        node = next;
    }
    return node;
}

}  // namespace game::test
