// A video in the scene graph: an Ogg Theora file decoded into a frame
// texture, the file's own sound played through a sound cue and kept in
// step with the picture, and subtitle states entered on the descendants at
// given times.
//
// Only what the video scene calls is declared so far, and a clip ends at
// once: the node plays nothing and reports the end of its stream.
#pragma once

#include "engine/scene/node_class.h"
#include "game/app/game_ids.h"

namespace game {

using namespace ::kyr;

class GVideoNode : public BaseNode {
    KYR_NODE_CLASS(GVideoNode, BaseNode, GameTypeId::VideoNode, "GVideoNode")

public:
    GVideoNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : BaseNode(key, parent, sceneManager) {}

    void setLooped(bool looped) { looped_ = looped; }
    [[nodiscard]] bool getLooped() const { return looped_; }
    void setPaused(bool paused) { paused_ = paused; }
    [[nodiscard]] bool isPaused() const { return paused_; }
    // The decoder has not ended.
    [[nodiscard]] bool isPlaying() const { return false; }

protected:
    ~GVideoNode() override = default;

private:
    bool looped_ = false;
    bool paused_ = false;
};

}  // namespace game
