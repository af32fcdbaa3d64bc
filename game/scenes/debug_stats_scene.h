// The developer overlay: the build's number and date and the frame rate in
// the top-left corner, refreshed once a second, above every other scene.
// Made in code by class name; it has no scene file.
#pragma once

#include "engine/scene/typed_node_ref.h"
#include "game/nodes/base_scene_node.h"
#include "engine/nodes/text_node.h"

namespace game {

using namespace ::kyr;

// "Build: <number> Date: <Www, Mmm D HH:MM:SS YYYY>" of this build.
[[nodiscard]] stringw buildInfoText();
// The same form for a build number and a time in seconds since 1970 (UTC).
[[nodiscard]] stringw buildInfoTextFor(s64 number, s64 secondsSince1970);

class GDebugStatsScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GDebugStatsScene, GBaseSceneNode, GameTypeId::DebugStatsScene, "GDebugStatsScene")

public:
    static constexpr u32 kRefreshIntervalMs = 1000;

    GDebugStatsScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // Makes the text once, on the first entry.
    bool onNavigationStarted(CEventSceneNavigationStarted* event) override;
    bool onControlClicked(CEventSceneControlClicked* event) override;
    // Writes the build text and the frame rate.
    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] TextNode* statsText() const { return statsText_.get(); }

protected:
    ~GDebugStatsScene() override = default;

private:
    TypedNodeRef<TextNode, NodeTypeId::Text> statsText_;
};

}  // namespace game
