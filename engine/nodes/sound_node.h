// The sound node: plays a named sound cue through the device's sound
// manager while it is visible and "Play" is on, and stops it, with its
// fade-out time, when "Play" goes off, the cue changes or the node dies.
#pragma once

#include "engine/audio/sound_cue.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_class.h"

namespace kyr {

class SoundNode : public BaseNode {
    KYR_NODE_CLASS(SoundNode, BaseNode, NodeTypeId::Sound, "SoundNode")

public:
    SoundNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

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

    static void declareProperties(PropertyTable& table);
    // The cue name, fade-out and play flag; never the playing instance.
    void copyOwnFields(const SoundNode& source);

private:
    NameId cueName_;
    RefHandle<SoundCue> cue_;
    bool play_ = false;
    s32 fadeOutMs_ = 0;
};

}  // namespace kyr
