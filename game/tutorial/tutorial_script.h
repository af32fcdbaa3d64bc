// A tutorial script as the controller runs it: the hints of a "Tutorial"
// document in order (what each shows, which actions complete it, its
// objective condition), whether the player may skip it, and the named
// marker nodes by which hints and arrows point into the scene.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "game/tutorial/tutorial_action.h"

namespace kyr {
class BaseNode;
class XmlReader;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GGameLevelScene;

// One arrow of a hint.
struct ArrowSpec {
    NameId marker;  // empty: placed at position
    vector3d position{0.0f, 0.0f, 0.0f};
    vector3d rotation{0.0f, 0.0f, 0.0f};  // (0, 0, angle), the angle in 0..360 degrees
    f32 shift = 0.0f;
};

// "Rotation" brought into 0..360 (360 itself stays): -90 gives 270, 720
// gives 360. A value that is not a finite number gives 0.
[[nodiscard]] f32 normalizeArrowAngle(f32 degrees);

// The attributes of a script's "Hint" element and its child elements, as
// TutorialHint::read takes them.
[[nodiscard]] NameTable hintAttributeNames();
[[nodiscard]] NameTable hintChildNames();

class TutorialHint : public virtual RefCounted {
public:
    TutorialHint() = default;

    TutorialHint(const TutorialHint&) = delete;
    TutorialHint& operator=(const TutorialHint&) = delete;

    // Reads the "Hint" element the reader is on, up to its end tag; an empty
    // element tag ends at once.
    void read(XmlReader& reader);
    // The sink every action posts to, given each time the hint is shown.
    void attachActions(EventReceiver* sink);
    void updateActions(s32 elapsedMs);
    // The objective condition against the level's completed objectives,
    // else whether any action is complete.
    [[nodiscard]] bool isCompleted(const GGameLevelScene* levelScene) const;
    // An action of a kind that waits for the player (3, 4, 5, 11, 6 or 1).
    [[nodiscard]] bool hasWaitingAction() const;

    bool tip = false;
    bool messageBox = false;
    bool advisor = true;
    bool quest = false;
    bool darkening = false;
    bool smallWindow = false;
    array<stringw> texts;
    array<stringw> questTexts;
    stringc imageFilename;
    s32 textBgType = 0;
    stringw advisorState;
    stringw advisorAlign;
    stringw windowAlign;
    stringw characterLeft;
    stringw characterRight;
    NameId objectiveName;
    bool objectiveComplete = false;
    bool hidePressMsg = false;
    array<ArrowSpec> arrows;
    array<RefHandle<TutorialAction>> actions;
    NameId holeMarker;
    vector2d holePosition{0.0f, 0.0f};
    vector2d holeSize{0.0f, 0.0f};
    stringw guidelineText;
    vector2d guidelinePosition{0.0f, 0.0f};
    bool isBorder = false;
    bool showMapButton = false;

protected:
    ~TutorialHint() override;

private:
    void readHole(const XmlReader& reader);
    void readArrows(XmlReader& reader);
};

class TutorialScript : public virtual RefCounted {
public:
    TutorialScript() = default;

    TutorialScript(const TutorialScript&) = delete;
    TutorialScript& operator=(const TutorialScript&) = delete;

    // Replaces the hints with those of the document, read from where the
    // reader stands to the end tag of "Tutorial" (or the document's end).
    void read(XmlReader& reader);
    // Appends a small tip hint with one text; characterRight names the
    // speaking character when not empty.
    void addCodedHint(const stringw& text, const stringw& characterRight = stringw());
    // The markers become a copy of the map, one reference per node; null
    // nodes are left out.
    void setMarkers(const map<NameId, BaseNode*>& markers);
    // The marker's world translation plus its pivot in x and y; (0, 0, 0)
    // for a name the map does not hold.
    [[nodiscard]] vector3d markerPosition(NameId name) const;

    [[nodiscard]] const array<RefHandle<TutorialHint>>& hints() const { return hints_; }
    [[nodiscard]] u32 hintCount() const { return hints_.size(); }
    [[nodiscard]] TutorialHint* hint(u32 index) const { return index < hints_.size() ? hints_[index].get() : nullptr; }
    [[nodiscard]] const map<NameId, RefHandle<BaseNode>>& markers() const { return markers_; }

    bool lockSkip = false;

protected:
    ~TutorialScript() override;

private:
    array<RefHandle<TutorialHint>> hints_;
    map<NameId, RefHandle<BaseNode>> markers_;
};

}  // namespace game
