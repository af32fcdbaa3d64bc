// Reading tutorial scripts: the value rules as a table, the document's
// walk (hints, "LockSkip", the end of "Tutorial"), empty-element tags read
// as their end-tag forms, coded hints, the objective condition against a
// level scene, and the marker positions.
#include "tests/game/tutorial/tutorial_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace game::test {
namespace {

using kyr::test::xmlReaderFor;

std::string text(const stringw& w) { return toUtf8(w); }

std::string vec(const vector2d& v) {
    std::ostringstream out;
    out << "(" << v.X << ", " << v.Y << ")";
    return out.str();
}

std::string vec(const vector3d& v) {
    std::ostringstream out;
    out << "(" << v.X << ", " << v.Y << ", " << v.Z << ")";
    return out.str();
}

std::string name(NameId id) { return id.empty() ? "-" : id.str().c_str(); }

// Every field of a hint by name, as text.
std::vector<std::pair<std::string, std::string>> fields(const TutorialHint& h) {
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    auto list = [](const array<stringw>& texts) {
        std::string out;
        for (const stringw& t : texts) out += "[" + text(t) + "]";
        return out;
    };
    std::string arrows;
    for (const ArrowSpec& a : h.arrows) {
        std::ostringstream out;
        out << "[" << name(a.marker) << " " << vec(a.position) << " " << vec(a.rotation) << " " << a.shift << "]";
        arrows += out.str();
    }
    std::string actions;
    for (const RefHandle<TutorialAction>& a : h.actions) actions += "[" + std::to_string(a->typeId()) + "]";
    return {
        {"tip", flag(h.tip)},
        {"messageBox", flag(h.messageBox)},
        {"advisor", flag(h.advisor)},
        {"quest", flag(h.quest)},
        {"darkening", flag(h.darkening)},
        {"small", flag(h.smallWindow)},
        {"texts", list(h.texts)},
        {"questTexts", list(h.questTexts)},
        {"image", h.imageFilename.c_str()},
        {"bg", std::to_string(h.textBgType)},
        {"advisorState", text(h.advisorState)},
        {"advisorAlign", text(h.advisorAlign)},
        {"windowAlign", text(h.windowAlign)},
        {"left", text(h.characterLeft)},
        {"right", text(h.characterRight)},
        {"objective", name(h.objectiveName)},
        {"objectiveComplete", flag(h.objectiveComplete)},
        {"hidePressMsg", flag(h.hidePressMsg)},
        {"arrows", arrows},
        {"actions", actions},
        {"hole", name(h.holeMarker) + " " + vec(h.holePosition) + " " + vec(h.holeSize)},
        {"guideline", text(h.guidelineText) + " " + vec(h.guidelinePosition)},
        {"border", flag(h.isBorder)},
        {"map", flag(h.showMapButton)},
    };
}

std::string describe(const TutorialScript& script) {
    std::string out = script.lockSkip ? "locked" : "open";
    for (const RefHandle<TutorialHint>& hint : script.hints()) {
        out += "\n";
        for (const auto& [key, value] : fields(*hint)) out += key + "=" + value + " | ";
    }
    return out;
}

RefHandle<TutorialScript> readScript(const std::string& document) {
    RefHandle<TutorialScript> script = makeRef<TutorialScript>();
    RefHandle<XmlReader> reader = xmlReaderFor(document);
    script->read(*reader);
    return script;
}

// One field of the one hint of a script.
std::string field(const std::string& hintXml, const std::string& key) {
    RefHandle<TutorialScript> script = readScript("<Tutorial>" + hintXml + "</Tutorial>");
    if (script->hintCount() != 1) return "hints=" + std::to_string(script->hintCount());
    for (const auto& [k, value] : fields(*script->hint(0))) {
        if (k == key) return value;
    }
    return "no " + key;
}

TEST(TutorialScriptReading, ValuesFollowTheRules) {
    const struct {
        const char* hint;
        const char* key;
        const char* value;
    } cases[] = {
        // Flags are true only for exactly "true"; "Ulvenika" defaults to off
        // when read.
        {"<Hint Tip=\"true\"/>", "tip", "1"},
        {"<Hint Tip=\"True\"/>", "tip", "0"},
        {"<Hint Tip=\" true\"/>", "tip", "0"},
        {"<Hint/>", "advisor", "0"},
        {"<Hint Ulvenika=\"true\" Quest=\"true\" Darkening=\"true\"/>", "advisor", "1"},
        {"<Hint MessageBox=\"true\" SmallWindow=\"TRUE\"/>", "small", "0"},
        {"<Hint HidePressMsg=\"true\"/>", "hidePressMsg", "1"},
        // Names narrowed and interned; empty or absent is none.
        {"<Hint ObjectiveName=\"Goal1\" ObjectiveComplete=\"true\"/>", "objective", "Goal1"},
        {"<Hint ObjectiveName=\"\"/>", "objective", "-"},
        {"<Hint ObjectiveName=\"Goal1\" ObjectiveComplete=\"yes\"/>", "objectiveComplete", "0"},
        // Texts in order; single values overwrite; presence flags.
        {"<Hint><Text Value=\"%A%\"/><Text Value=\"b c\"/><TextQuest Value=\"q\"/></Hint>", "texts", "[%A%][b c]"},
        {"<Hint><UlvenikaState Value=\"One\"/><UlvenikaState Value=\"Two\"/></Hint>", "advisorState", "Two"},
        {"<Hint><CharacterLeft Value=\"Wizard\"/><CharacterRight/></Hint>", "left", "Wizard"},
        {"<Hint><ImageFilename Value=\"art/a.png\"/></Hint>", "image", "art/a.png"},
        {"<Hint><TextBgType/></Hint>", "bg", "0"},
        {"<Hint><TextBgType Value=\"2\"/></Hint>", "bg", "2"},
        {"<Hint><ShowMapButton/></Hint>", "map", "1"},
        {"<Hint/>", "map", "0"},
        // Numbers: each starts at the next '-' or digit; missing ones are 0.
        {"<Hint><Hole Position=\"x-3,4.5\" Size=\"12\"/></Hint>", "hole", "- (-3, 4.5) (12, 0)"},
        {"<Hint><Hole MarkerNodeName=\"Place\" Size=\"60 60\" IsBorder=\"true\"/></Hint>", "hole",
         "Place (0, 0) (60, 60)"},
        {"<Hint><Hole IsBorder=\"true\"/></Hint>", "border", "1"},
        {"<Hint><Hole IsBorder=\"1\"/></Hint>", "border", "0"},
        {"<Hint><Hole GuidelineText=\"%G%\" GuidelinePosition=\"5, 7\"/></Hint>", "guideline", "%G% (5, 7)"},
        // Arrows: the angle brought into 0 to 360 (360 stays), the shift.
        {"<Hint><Arrows><Arrow Rotation=\"-90\"/></Arrows></Hint>", "arrows", "[- (0, 0, 0) (0, 0, 270) 0]"},
        {"<Hint><Arrows><Arrow Rotation=\"720\"/></Arrows></Hint>", "arrows", "[- (0, 0, 0) (0, 0, 360) 0]"},
        {"<Hint><Arrows><Arrow Rotation=\"360\"/></Arrows></Hint>", "arrows", "[- (0, 0, 0) (0, 0, 360) 0]"},
        {"<Hint><Arrows><Arrow Rotation=\"-360\"/></Arrows></Hint>", "arrows", "[- (0, 0, 0) (0, 0, 0) 0]"},
        {"<Hint><Arrows><Arrow Rotation=\"1085\"/></Arrows></Hint>", "arrows", "[- (0, 0, 0) (0, 0, 5) 0]"},
        {"<Hint><Arrows><Arrow MarkerNodeName=\"Tower\" Position=\"1, 2, 3\" Shift=\"-4.5\"/></Arrows></Hint>",
         "arrows", "[Tower (1, 2, 3) (0, 0, 0) -4.5]"},
        // Kinds that do not exist make no action.
        {"<Hint><Actions><Action Type=\"Timed\"/><Action Type=\"Tiimed\"/><Action/></Actions></Hint>", "actions",
         "[1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(field(c.hint, c.key), c.value);
    }
}

TEST(TutorialScriptReading, NoRotationCanHangTheReader) {
    // A loop of whole turns would take for ever on these.
    EXPECT_EQ(normalizeArrowAngle(-1e30f), std::fmod(-1e30f, 360.0f) + 360.0f);
    const f32 huge = normalizeArrowAngle(3.0e38f);
    EXPECT_GE(huge, 0.0f);
    EXPECT_LE(huge, 360.0f);
    EXPECT_EQ(normalizeArrowAngle(std::numeric_limits<f32>::infinity()), 0.0f);
    EXPECT_EQ(normalizeArrowAngle(std::numeric_limits<f32>::quiet_NaN()), 0.0f);
    EXPECT_EQ(normalizeArrowAngle(-720.5f), 359.5f);
    RefHandle<TutorialScript> script =
        readScript("<Tutorial><Hint><Arrows><Arrow Rotation=\"1e999\"/><Arrow Rotation=\"-3e38\"/></Arrows></Hint>"
                   "</Tutorial>");
    ASSERT_EQ(script->hintCount(), 1u);
    ASSERT_EQ(script->hint(0)->arrows.size(), 2u);
    for (const ArrowSpec& arrow : script->hint(0)->arrows) {
        EXPECT_TRUE(arrow.rotation.Z >= 0.0f && arrow.rotation.Z <= 360.0f) << arrow.rotation.Z;
    }
}

TEST(TutorialScriptReading, TheWalkIsFlatAndEndsWithTutorial) {
    RefHandle<TutorialScript> script = readScript(
        "<?xml version=\"1.0\"?><Tutorial>"
        "<Hint Tip=\"true\"><LockSkip/><Text Value=\"one\"/><Unknown><Text Value=\"nested\"/></Unknown></Hint>"
        "<Group><Hint><Text Value=\"two\"/></Hint></Group>"
        "</Tutorial>"
        "<Hint><Text Value=\"after the end\"/></Hint>");
    // A "LockSkip" inside a hint is passed over; elements nested in others
    // are still seen.
    EXPECT_FALSE(script->lockSkip);
    ASSERT_EQ(script->hintCount(), 2u);
    EXPECT_EQ(field("<Hint><Text Value=\"one\"/><Unknown><Text Value=\"nested\"/></Unknown></Hint>", "texts"),
              "[one][nested]");
    EXPECT_EQ(text(script->hint(1)->texts[0]), "two");

    // Anywhere outside the hints it locks the whole script; reading again
    // starts afresh.
    RefHandle<XmlReader> reader =
        xmlReaderFor("<Tutorial><Hint/><Options><LockSkip/></Options><Hint/></Tutorial>");
    script->read(*reader);
    EXPECT_TRUE(script->lockSkip);
    EXPECT_EQ(script->hintCount(), 2u);
    reader = xmlReaderFor("<Tutorial><Hint/></Tutorial>");
    script->read(*reader);
    EXPECT_FALSE(script->lockSkip);
    EXPECT_EQ(script->hintCount(), 1u);
    // A document cut off ends the walk too.
    script = readScript("<Tutorial><Hint><Text Value=\"cut\"/><Actions><Action Type=\"MouseClick\"/>");
    ASSERT_EQ(script->hintCount(), 1u);
    EXPECT_EQ(script->hint(0)->actions.size(), 1u);
}

TEST(TutorialScriptReading, EmptyElementTagsReadAsTheirEndTagForms) {
    // Each pair holds the same script once with empty-element tags and once
    // with end tags; what follows an empty element belongs to the next
    // level up.
    const struct {
        const char* empty;
        const char* withEnds;
    } pairs[] = {
        {"<Tutorial><Hint Tip=\"true\"/><Hint><Text Value=\"b\"/></Hint></Tutorial>",
         "<Tutorial><Hint Tip=\"true\"></Hint><Hint><Text Value=\"b\"/></Hint></Tutorial>"},
        {"<Tutorial><Hint><Actions/><Text Value=\"a\"/></Hint><Hint><Actions><Action Type=\"MouseClick\"/>"
         "</Actions></Hint></Tutorial>",
         "<Tutorial><Hint><Actions></Actions><Text Value=\"a\"/></Hint><Hint><Actions><Action Type=\"MouseClick\">"
         "</Action></Actions></Hint></Tutorial>"},
        {"<Tutorial><Hint><Arrows/><Text Value=\"a\"/></Hint><Hint><Arrows><Arrow Rotation=\"90\"/></Arrows>"
         "</Hint></Tutorial>",
         "<Tutorial><Hint><Arrows></Arrows><Text Value=\"a\"/></Hint><Hint><Arrows><Arrow Rotation=\"90\">"
         "</Arrow></Arrows></Hint></Tutorial>"},
        {"<Tutorial><Hint SmallWindow=\"true\"/><LockSkip/></Tutorial>",
         "<Tutorial><Hint SmallWindow=\"true\"></Hint><LockSkip></LockSkip></Tutorial>"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.empty);
        const std::string a = describe(*readScript(pair.empty));
        const std::string b = describe(*readScript(pair.withEnds));
        EXPECT_EQ(a, b);
    }
    // The first pair keeps both hints apart.
    RefHandle<TutorialScript> script = readScript(pairs[0].empty);
    ASSERT_EQ(script->hintCount(), 2u);
    EXPECT_TRUE(script->hint(0)->texts.empty());
    EXPECT_EQ(script->hint(1)->texts.size(), 1u);
    EXPECT_EQ(readScript(pairs[3].empty)->lockSkip, true);
}

TEST(TutorialScriptReading, ACodedHintIsASmallTipWithItsTextAndSpeaker) {
    RefHandle<TutorialScript> script = readScript("<Tutorial><Hint/></Tutorial>");
    script->addCodedHint(stringw(u"%Reminder%"));
    script->addCodedHint(stringw(u"Bring wood"), stringw(u"Troll"));
    ASSERT_EQ(script->hintCount(), 3u);
    const TutorialHint& reminder = *script->hint(1);
    EXPECT_TRUE(reminder.tip);
    EXPECT_TRUE(reminder.smallWindow);
    EXPECT_TRUE(reminder.advisor);
    ASSERT_EQ(reminder.texts.size(), 1u);
    EXPECT_EQ(text(reminder.texts[0]), "%Reminder%");
    EXPECT_TRUE(reminder.characterRight.empty());
    EXPECT_EQ(text(script->hint(2)->characterRight), "Troll");
    EXPECT_TRUE(reminder.actions.empty());
    EXPECT_FALSE(reminder.isCompleted(nullptr));
}

class TutorialScriptLevel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig_.start()); }
    TutorialRig rig_;
};

TEST_F(TutorialScriptLevel, TheObjectiveConditionReadsTheLevelsCompletedObjectives) {
    GGameLevelScene* level = rig_.makeLevel();
    rig_.completeObjective("Reached");
    ASSERT_EQ(level->stock().completedObjectives().size(), 1u);
    const struct {
        const char* attributes;
        bool withLevel;
        bool complete;
    } cases[] = {
        // Ends as soon as the objective is reached (passed over if it is).
        {"ObjectiveName=\"Reached\"", true, true},
        {"ObjectiveName=\"Later\"", true, false},
        // Waits until it is reached, then for its actions.
        {"ObjectiveName=\"Reached\" ObjectiveComplete=\"true\"", true, false},
        {"ObjectiveName=\"Later\" ObjectiveComplete=\"true\"", true, true},
        // Without a level, or without a name, only the actions count.
        {"ObjectiveName=\"Reached\"", false, false},
        {"ObjectiveComplete=\"true\"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        RefHandle<TutorialScript> script = readScript(std::string("<Tutorial><Hint ") + c.attributes + "/></Tutorial>");
        ASSERT_EQ(script->hintCount(), 1u);
        EXPECT_EQ(script->hint(0)->isCompleted(c.withLevel ? level : nullptr), c.complete);
    }
    // An objective waited for still needs an action once it is reached.
    RefHandle<TutorialScript> script = readScript(
        "<Tutorial><Hint ObjectiveName=\"Reached\" ObjectiveComplete=\"true\"><Actions><Action Type=\"Timed\"/>"
        "</Actions></Hint></Tutorial>");
    EXPECT_TRUE(script->hint(0)->isCompleted(level));
}

TEST_F(TutorialScriptLevel, MarkersGiveTheirCentreAndAMissingOneTheOrigin) {
    RefHandle<TutorialScript> script = makeRef<TutorialScript>();
    BaseNode* place = rig_.node("Place");
    ASSERT_NE(place, nullptr);
    map<NameId, BaseNode*> markers;
    markers.insert(NameId("Place"), place);
    markers.insert(NameId("Empty"), nullptr);
    script->setMarkers(markers);
    EXPECT_EQ(script->markers().size(), 1u);
    // The marker is 18 x 18 around (200, 110): its world translation is its
    // corner, and its pivot brings the point back to the centre.
    EXPECT_EQ(vec(script->markerPosition(NameId("Place"))), "(200, 110, 0)");
    EXPECT_EQ(vec(script->markerPosition(NameId("Nowhere"))), "(0, 0, 0)");
    // The map holds its nodes: a marker that leaves the scene still answers.
    const s32 before = place->getReferenceCount();
    script->setMarkers(markers);
    EXPECT_EQ(place->getReferenceCount(), before);
    script->setMarkers(map<NameId, BaseNode*>());
    EXPECT_EQ(place->getReferenceCount(), before - 1);
    EXPECT_EQ(vec(script->markerPosition(NameId("Place"))), "(0, 0, 0)");
}

}  // namespace
}  // namespace game::test
