// The sound node: plays a named sound cue through the device's sound
// manager while it is visible and "Play" is on, and stops it, with its
// fade-out time, when "Play" goes off, the cue changes or the node dies.
#pragma once

#include "engine/audio/sound_cue.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/scene/base_node.h"

namespace kyr {

class SoundNode : public BaseNode {
public:
    SoundNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    [[nodiscard]] const PropertyTable& getPropertyTable() const override;
    [[nodiscard]] static const PropertyTable& classPropertyTable();
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    [[nodiscard]] const stringw& className() const override;
    [[nodiscard]] const stringc& classNameA() const override;
    [[nodiscard]] u32 typeId() const override { return NodeTypeId::Sound; }
    [[nodiscard]] bool isKindOf(u32 id) const override { return id == NodeTypeId::Sound || id == NodeTypeId::Base; }
    [[nodiscard]] RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override;
    // The cue name, fade-out and play flag; never the playing instance.
    void copyFrom(const BaseNode* source, BaseNode* sceneManager) override;

    // Starts the cue when it is due, then lets the children collect; adds
    // no item of its own.
    void collectRenderItems(array<RenderItem>& list) override;

    void setCueName(NameId name);
    [[nodiscard]] NameId getCueName() const { return cueName_; }
    void setPlay(bool play);
    [[nodiscard]] bool getPlay() const { return play_; }
    // Negative times are kept as 0.
    void setFadeOutTime(s32 ms) { fadeOutMs_ = ms > 0 ? ms : 0; }
    [[nodiscard]] s32 getFadeOutTime() const { return fadeOutMs_; }
    // The instance the node started last (it may have ended meanwhile).
    [[nodiscard]] SoundCue* getCue() const { return cue_.get(); }

    // With a scene manager and visible: starts the cue when play is on and
    // none is held, stops the held one when play is off.
    void refresh();

protected:
    ~SoundNode() override;

private:
    NameId cueName_;
    RefHandle<SoundCue> cue_;
    bool play_ = false;
    s32 fadeOutMs_ = 0;
};

}  // namespace kyr
