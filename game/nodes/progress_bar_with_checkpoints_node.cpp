// The checkpoints bar: the checkpoint records and their looks, their layout
// along the bar, and the fill knob.
#include "game/nodes/progress_bar_with_checkpoints_node.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"
#include "engine/nodes/text_node.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/nodes/runtime_children.h"

namespace game {

namespace {

// Keeps one record and one cloned marker per entry of fractions, and sizes a stretched knob to the
// bar's value. The template is bound first, by afterLoad or applyTemplate; the owner then fills
// fractions and calls layoutCheckpoints, which brings the records to the same count and places the
// markers. After that the calls by index change a record and send the matching state to its
// marker's children. The flash, pass and fail calls also start or stop one shared sound cue.
void playAlmostEnd() {
    if (SoundManager* sounds = getDevice() ? getDevice()->getSoundManager() : nullptr) {
        (void)sounds->playCue(names::nodes::AlmostEnd(), false, 0);
    }
}

void stopAlmostEnd() {
    if (SoundManager* sounds = getDevice() ? getDevice()->getSoundManager() : nullptr) {
        sounds->stopCue(names::nodes::AlmostEnd(), 0);
    }
}

// Gives null both for a missing child and for one that is not a text node; the kind is tested
// first because static_cast checks nothing.
TextNode* textChild(BaseNode* node, NameId name) {
    BaseNode* child = node ? node->findChild(name, 1) : nullptr;
    return child && child->isKindOf(NodeTypeId::Text) ? static_cast<TextNode*>(child) : nullptr;
}

stringw decimal(s32 n) {
    stringw text;
    text.appendInt(n);
    return text;
}

}  // namespace

GProgressBarWithCheckpointsNode::GProgressBarWithCheckpointsNode(const ResourceKey& key, BaseNode* parent,
                                                                 BaseNode* sceneManager)
    : ProgressBarNode(key, parent, sceneManager) {}

GProgressBarWithCheckpointsNode::~GProgressBarWithCheckpointsNode() {
    checkpoints_.clear();
    template_ = nullptr;
}

void GProgressBarWithCheckpointsNode::copyOwnFields(const BaseNode&, BaseNode*) {
    dropRuntimeChildren(this);
    checkpoints_.clear();
}

// Looks for the marker either in the applied template or among the bar's own nodes. Finding none
// leaves template_ null, and layoutCheckpoints then does nothing. The template itself stays
// hidden, as it serves only as the source of clones, which the layout shows one by one.
void GProgressBarWithCheckpointsNode::bindTemplate(bool fromTemplateRoot) {
    BaseNode* found = nullptr;
    if (fromTemplateRoot) {
        found = templatePart(this, names::nodes::Checkpoint());
    } else {
        (void)bindNodes(this, {{found, {names::nodes::Checkpoint()}, NodeNeed::Optional}});
    }
    template_ = RefHandle<BaseNode>::share(found);
    if (template_) template_->setVisible(false);
}

void GProgressBarWithCheckpointsNode::afterLoad() {
    ProgressBarNode::afterLoad();
    bindTemplate(false);
}

void GProgressBarWithCheckpointsNode::applyTemplate() {
    if (!sceneManager_) return;
    // Holds a reference so that this node outlives the base's work and the steps after it.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    ProgressBarNode::applyTemplate();
    bindTemplate(true);
    updateBar();
}

void GProgressBarWithCheckpointsNode::updateBar() {
    BaseNode* area = getSlidingArea();
    BaseNode* knob = getKnob();
    // An empty or reversed range stops here, before the division below.
    if (!area || !knob || !(maximum_ > minimum_) || fractions.empty()) return;
    const f32 t = (value_ - minimum_) / (maximum_ - minimum_);
    if (getKnobType() == kStretchedKnob) {
        const vector3d& areaPosition = area->getPosition();
        const vector3d& areaBounds = area->getBounds();
        vector3d position = knob->getPosition();
        vector3d bounds = knob->getBounds();
        // The longer side of the area gives the direction, a square one counting as horizontal.
        // With a range of 0 to 200, a value of 50 and an area 400 wide, t is 0.25 and the knob
        // becomes 100 wide from the area's left edge.
        if (areaBounds.Y <= areaBounds.X) {
            bounds.X = areaBounds.X * t;
            position.X = areaPosition.X;
        } else {
            bounds.Y = areaBounds.Y * t;
            position.Y = areaPosition.Y;
        }
        knob->setBounds(bounds);
        knob->setPosition(position);
    }
}

// ---- Checkpoints ----

void GProgressBarWithCheckpointsNode::sendState(const CheckpointRecord& record, NameId state) const {
    // The local handle keeps the marker alive while its children change state.
    if (RefHandle<BaseNode> node = record.node) node->setChildrenState(state, nullptr, 1);
}

bool GProgressBarWithCheckpointsNode::isCheckpointPaused(u32 index) const {
    return index < checkpoints_.size() && checkpoints_[index].paused;
}

// A failed checkpoint counts too: the answer is that it has been settled, not that it went well.
bool GProgressBarWithCheckpointsNode::isCheckpointPassed(u32 index) const {
    if (index >= checkpoints_.size()) return false;
    const s32 status = checkpoints_[index].status;
    return status == CheckpointStatus::PassedOk || status == CheckpointStatus::PassedFail;
}

bool GProgressBarWithCheckpointsNode::passCheckpoint(u32 index) {
    if (index >= checkpoints_.size()) return false;
    CheckpointRecord& record = checkpoints_[index];
    if (record.status == CheckpointStatus::PassedOk) return true;
    // The status is set before any state is sent, so a repeated call made meanwhile returns at the
    // test above.
    record.status = CheckpointStatus::PassedOk;
    // A copy, because record refers into checkpoints_ and would dangle if anything set off by the
    // state change resized the array.
    const CheckpointRecord held = record;
    sendState(held, names::nodes::PauseOff());
    sendState(held, names::nodes::PassedOk());
    // The cue is stopped by its name, so settling this checkpoint also ends a cue begun by another
    // one's flash.
    stopAlmostEnd();
    return true;
}

bool GProgressBarWithCheckpointsNode::failCheckpoint(u32 index) {
    if (index >= checkpoints_.size()) return false;
    CheckpointRecord& record = checkpoints_[index];
    if (record.status == CheckpointStatus::PassedFail) return true;
    record.status = CheckpointStatus::PassedFail;
    const CheckpointRecord held = record;
    sendState(held, names::nodes::PauseOff());
    sendState(held, names::nodes::PassedFail());
    stopAlmostEnd();
    return true;
}

bool GProgressBarWithCheckpointsNode::flashCheckpoint(u32 index) {
    if (index >= checkpoints_.size()) return false;
    CheckpointRecord& record = checkpoints_[index];
    // An owner may call this repeatedly while time runs out; the states and the cue start only on
    // the first call.
    if (record.status == CheckpointStatus::Flashed) return true;
    record.status = CheckpointStatus::Flashed;
    const CheckpointRecord held = record;
    sendState(held, names::nodes::Flashed());
    playAlmostEnd();
    return true;
}

// True means that the index exists, not that anything changed: a settled checkpoint ignores the
// pause, and an unchanged flag sends nothing.
bool GProgressBarWithCheckpointsNode::setCheckpointPaused(u32 index, bool on) {
    if (index >= checkpoints_.size()) return false;
    CheckpointRecord& record = checkpoints_[index];
    if (record.status == CheckpointStatus::PassedOk || record.status == CheckpointStatus::PassedFail) return true;
    if (on == record.paused) return true;
    record.paused = on;
    const CheckpointRecord held = record;
    sendState(held, on ? names::nodes::PauseOn() : names::nodes::PauseOff());
    return true;
}

bool GProgressBarWithCheckpointsNode::setCheckpointWithoutTime(u32 index, bool withoutTime) {
    if (index >= checkpoints_.size()) return false;
    CheckpointRecord& record = checkpoints_[index];
    record.withoutTime = withoutTime;
    const CheckpointRecord held = record;
    sendState(held, withoutTime ? names::nodes::WithoutTime() : names::nodes::WithTime());
    return true;
}

bool GProgressBarWithCheckpointsNode::setCheckpointTime(u32 index, s32 number) {
    if (index >= checkpoints_.size()) return false;
    if (TextNode* time = textChild(checkpoints_[index].node.get(), names::nodes::Time())) {
        time->setVisible(true);
        time->setText(decimal(number));
    }
    return true;
}

// layoutCheckpoints returns at once on empty fractions, so the old markers go or move only after
// new shares have been added.
void GProgressBarWithCheckpointsNode::clearCheckpoints() {
    array<f32> none;
    fractions = none;
}

void GProgressBarWithCheckpointsNode::layoutCheckpoints() {
    const u32 n = fractions.size();
    if (!template_ || n == 0) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // A handle of its own keeps the template alive through the cloning even if template_ is bound
    // anew.
    RefHandle<BaseNode> source = template_;
    while (checkpoints_.size() < n) {
        RefHandle<BaseNode> clone = source->clone(this);
        // A failed clone ends the layout before anything is placed; the records made so far stay.
        if (!clone) return;
        CheckpointRecord record;
        record.node = clone;
        markRuntimeOnly(clone.get());
        checkpoints_.push_back(record);
        sendState(record, names::nodes::WithTime());
    }
    // Records beyond the fractions go from the end: the checkpoints that
    // stay keep their places, statuses and flags.
    while (checkpoints_.size() > n) {
        // Taken before the erase, which drops the record's own handle, so the node is still there
        // to be removed from its parent.
        RefHandle<BaseNode> node = checkpoints_[checkpoints_.size() - 1].node;
        checkpoints_.erase(checkpoints_.size() - 1);
        if (node && node->getParent()) (void)node->getParent()->removeChild(node.get());
    }
    const f32 width = bounds_.X;
    const f32 y = source->getPosition().Y;
    f32 sum = 0.0f;
    f32 previousX = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        // A running sum puts each marker at the end of its segment: shares 0.25, 0.25 and 0.5 on a
        // bar 400 wide give x = 100, 200 and 400.
        sum = sum + fractions[i];
        const f32 x = sum * width;
        RefHandle<BaseNode> node = checkpoints_[i].node;
        if (!node) continue;
        node->setVisible(true);
        node->setPosition(vector3d(x, y, 0.01f));
        if (TextNode* text = textChild(node.get(), names::nodes::Text())) text->setText(decimal(static_cast<s32>(i) + 1));
        // The strip covers the segment that ends at this marker. It is placed in the marker's own
        // space, hence the step back by the segment's length and the pivot added: for the marker
        // at 200 after one at 100 it starts at -100 plus the pivot and is 100 wide.
        if (BaseNode* strip = node->findChild(names::nodes::WithoutTime(), 1)) {
            const vector3d& position = strip->getPosition();
            const vector3d& bounds = strip->getBounds();
            strip->setPosition(vector3d(previousX - x + node->getPivotPoint().X, position.Y, position.Z));
            strip->setBounds(vector3d(x - previousX, bounds.Y, bounds.Z));
        }
        previousX = x;
    }
}

}  // namespace game
