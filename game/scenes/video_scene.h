// The video scene ("scenes/VideoScene.kscn"): one of two full-screen clips,
// the intro before the first level ("Clip1") or the final one after the
// last level ("Clip2"). It starts the chosen clip, hides the cursor and
// silences the music, and leaves when the clip ends or Esc is pressed.
#pragma once

#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"
#include "game/play/level_end_scenes.h"

namespace game {

using namespace ::kyr;

class GVideoNode;

class GVideoScene : public GBaseSceneNode, public FinalVideoScene {
    KYR_NODE_CLASS(GVideoScene, GBaseSceneNode, GameTypeId::VideoScene, "GVideoScene")

public:
    GVideoScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Chooses the intro clip ("Clip1") / the final clip ("Clip2"); false
    // when the scene has none.
    virtual bool prepareClip1();
    bool prepareClip2() override;
    // The direct child of "Scene" of that name when it is a video node.
    [[nodiscard]] GVideoNode* findClip(NameId name) const;
    // Leaves the scene: the final clip shown anywhere but over the map goes
    // to the main menu, every other showing goes back.
    void finish();

    // Esc ends the clip; no key reaches the scenes below.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // Entered: the cursor hidden, the music stopped, the clip started.
    // Left: the cursor shown again.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    // Leaves once the clip has ended (at once without a clip).
    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] GVideoNode* videoNode() const;
    [[nodiscard]] bool isFirstClip() const { return firstClip_; }

protected:
    ~GVideoScene() override = default;

private:
    BaseNodeRef videoNode_;
    bool firstClip_ = true;
};

}  // namespace game
