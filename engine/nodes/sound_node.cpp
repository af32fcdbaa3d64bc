// The sound node: when its cue starts and stops, and its reflected values.
#include "engine/nodes/sound_node.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/device/engine_device.h"

namespace kyr {

namespace {

SoundNode& self(Reflected& object) { return static_cast<SoundNode&>(object); }
const SoundNode& self(const Reflected& object) { return static_cast<const SoundNode&>(object); }

// A null value or one of another type gives an empty string, so the callers need no type check of
// their own.
stringc textOf(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeString) return stringc();
    return static_cast<const CPropertyDataString*>(value.get())->value;
}

void setCueValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setCueName(NameId(textOf(v))); }
RefHandle<CPropertyData> getCueValue(const Reflected& o) {
    return CPropertyDataString::createFromNameId(self(o).getCueName());
}
// Null while there is no device; callers then start nothing.
SoundManager* deviceSoundManager() {
    EngineDevice* device = getDevice();
    return device ? device->getSoundManager() : nullptr;
}

}  // namespace

SoundNode::SoundNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {}

SoundNode::~SoundNode() {
    // The stop comes before the handle is released, so the cue gets the node's fade-out time.
    if (cue_) (void)cue_->stop(fadeOutMs_);
    cue_ = nullptr;
}

void SoundNode::declareProperties(PropertyTable& table) {
    // Only a text value names a cue.
    table.add("SoundCueName", &setCueValue, &getCueValue);
    addProperty<"Play", &SoundNode::setPlay, &SoundNode::getPlay>(table);
    addProperty<"FadeOutTime", &SoundNode::setFadeOutTime, &SoundNode::getFadeOutTime>(table);
}

void SoundNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    if (!cueName_.empty()) set.add("SoundCueName", CPropertyDataString::createFromNameId(cueName_));
    if (fadeOutMs_ != 0) set.add("FadeOutTime", CPropertyDataInt::create(fadeOutMs_));
    // Written even when false, unlike the two values above, which are left out at their defaults.
    set.add("Play", CPropertyDataBool::create(play_));
}

void SoundNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    // On a fresh node Play only sets the flag, as there is no cue name yet; setCueName then starts
    // the cue through refresh.
    if (set.indexOf("Play") >= 0) setPlay(propertyToBool(set.get("Play"), SoundNode::kNodeClassName, "Play"));
    if (set.indexOf("SoundCueName") >= 0) setCueName(NameId(textOf(set.get("SoundCueName"))));
    if (set.indexOf("FadeOutTime") >= 0) {
        setFadeOutTime(propertyToInt(set.get("FadeOutTime"), SoundNode::kNodeClassName, "FadeOutTime"));
    }
}

void SoundNode::copyOwnFields(const SoundNode& source) {
    // The name and fade-out are in place before setPlay, because its refresh may start or stop a
    // cue at once.
    cueName_ = source.cueName_;
    setFadeOutTime(source.fadeOutMs_);
    setPlay(source.play_);
}

void SoundNode::refresh() {
    // A hidden node is left as it is: nothing starts or stops until a refresh finds it visible.
    if (!sceneManager_ || !visible_) return;
    if (play_) {
        // A held cue blocks a new start even after it has ended. Since refresh runs on each
        // collection, a finished sound would otherwise begin again; setPlay(true) is the way to
        // replay it.
        if (cueName_.empty() || cue_) return;
        // If no instance comes back, cue_ stays empty and the next refresh tries again.
        if (SoundManager* manager = deviceSoundManager()) cue_.reset(manager->playCue(cueName_, false, 0));
    } else if (cue_) {
        (void)cue_->stop(fadeOutMs_);
    }
}

void SoundNode::setCueName(NameId name) {
    // Setting the same name again does not interrupt or restart the sound.
    if (name == cueName_) return;
    if (cue_) {
        (void)cue_->stop(fadeOutMs_);
        cue_ = nullptr;
    }
    cueName_ = name;
    refresh();
}

void SoundNode::setPlay(bool play) {
    play_ = play;
    // Starts the cue when none is held; the code below deals with one that is.
    refresh();
    if (!visible_ || !cue_) return;
    // Also covers a node without a scene manager, for which refresh returns before stopping
    // anything.
    if (!play) {
        (void)cue_->stop(fadeOutMs_);
        return;
    }
    if (cue_->getPlayState() == 2) return;
    // The held instance has ended: a new one replaces it. An instance the
    // sound manager has already let go of can no longer make one, so the
    // manager starts the cue anew instead.
    SoundCue* fresh = cue_->play(0);
    if (!fresh && cue_->getManager() == nullptr) {
        if (SoundManager* manager = deviceSoundManager()) fresh = manager->playCue(cueName_, false, 0);
    }
    // Without a new instance the ended one stays held, and getCue still returns it.
    if (fresh) cue_.reset(fresh);
}

void SoundNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    updateIfDirty();
    // Repeated on each collection so that a cue whose node was hidden or had no scene manager when
    // Play was set starts once both are in place.
    refresh();
    // A snapshot keeps the loop valid if a child changes the tree while collecting.
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

}  // namespace kyr
