// The first scene of the game ("scenes/LogosScene.kscn"). Entered, it
// finishes the start-up (the game's node classes, the dictionary, the window
// title, the digit-group separator), then shows the logos of
// "logos/Logos.xml" one after another, cross-fading between two picture
// slots, and ends in the loading scene for the main menu.
#pragma once

#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"
#include "engine/nodes/sprite_node.h"
#include "game/nodes/rectangle_node.h"

namespace game {

using namespace ::kyr;

// What the logos scene calls to register the rest of the game's node classes
// when it is entered; the registration lives with the application, which
// hands it down here with its start-up classes. Null (the default) registers
// nothing.
void setLogosNodeRegistration(void (*registerClasses)());

// The drawn size and place of one logo picture in the 1024 x 768 interface.
struct LogoPlacement {
    vector2d position{0.0f, 0.0f};
    vector2d size{0.0f, 0.0f};  // (0, 0): the sprite takes the picture's size
    s32 stretchMode = 2;
};

// A stretched logo fills as much of the interface as its shape allows,
// centred; any other is centred in the slot at its own size.
[[nodiscard]] LogoPlacement placeLogo(bool stretched, f32 width, f32 height, const vector3d& slotBounds);

class GLogosScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GLogosScene, GBaseSceneNode, GameTypeId::LogosScene, "GLogosScene")

public:
    GLogosScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void afterLoad() override;
    bool onKeyUp(CEventInputKeyUp* event) override;
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onNavigationFinished(CEventSceneNavigationFinished* event) override;
    bool onTimer(u32 elapsedMs) override;
    // No left click reaches the children: it only skips the logo.
    bool routeToChildren(u32 mode, CEvent* event) override;

    // Cuts the logo on screen short when it may be skipped. True.
    virtual bool skipLogo();
    // Shows the next logo, or fades the last one out; true when a logo
    // entry was taken.
    bool showNextLogo();
    // Loads "strings/Dictionary.xml", sets the window title and the
    // digit-group separator.
    void loadDictionaryAndTitle();

    [[nodiscard]] bool isFinished() const { return finished_; }
    [[nodiscard]] s32 logoTimeLeft() const { return logoTimeLeft_; }

protected:
    ~GLogosScene() override = default;

private:
    void moveLogoToFirstSlot();

    bool logoSkippable_ = false;
    s32 logoTimeLeft_ = 0;
    BaseNodeRef logo1_;
    BaseNodeRef logo2_;
    TypedNodeRef<GRectangleNode, GameTypeId::RectangleNode> logo1Bg_;
    TypedNodeRef<GRectangleNode, GameTypeId::RectangleNode> logo2Bg_;
    TypedNodeRef<SpriteNode, NodeTypeId::Sprite> logo1Sprite_;
    TypedNodeRef<SpriteNode, NodeTypeId::Sprite> logo2Sprite_;
    bool finished_ = false;
};

}  // namespace game
