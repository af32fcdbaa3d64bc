// The cost hint's test content: a template collection with the hint's
// template (captions, two item rows with an item prototype, the equals sign
// and the arrow), the item template whose icon takes a picture per resource,
// and a scene with the hint in its "HintNode" container, a target and a menu
// button to avoid.
#pragma once

#include "tests/game/nodes/nodes_rig.h"

#include <string>

namespace game::test {

// Icon sizes: Gold 24 x 24, Stone 20 x 30, Food 24 x 24, Materials 28 x 24,
// Worker1 30 x 40, Axe 20 x 20.
inline constexpr const char* kIconStates[][2] = {
    {"Gold", "gold.png"}, {"Stone", "stone.png"}, {"Food", "food.png"},
    {"Materials", "materials.png"}, {"Worker1", "worker.png"}, {"Axe", "axe.png"},
};

// A state that runs for ten minutes, so that a test can see it is the
// node's current one.
inline std::string lasting(const std::string& name) {
    // Both keys hold false, so the animator changes nothing while it runs; the second key, at
    // 600000 milliseconds, just sets how long the state lasts.
    return "<State Name=\"" + name +
           "\"><Animator Type=\"KeyFrame\"><Properties><bool Name=\"DebugDataVisible\" Value=\"false\"/></Properties>"
           "<KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame t=\"600000\" Value0=\"false\"/></Animator></State>";
}

inline std::string nodeName(const std::string& name) {
    // The name goes into the XML unescaped, so it must not contain quotes, ampersands or angle
    // brackets.
    return "   <string Name=\"Name\" Value=\"" + name + "\"/>\n";
}

inline std::string textNode(const std::string& name, const std::string& extra = std::string(),
                            const std::string& states = std::string()) {
    // The extra text lands inside the Properties element and must be property lines, while the
    // states follow its closing tag and must bring their own States element. The bounds are 600
    // wide, more than the longest line the hint tests use: 92 characters at 6 each make 552.
    return "<SceneNode Type=\"TextNode\"><Properties>\n" + nodeName(name) +
           "   <vector3d Name=\"Bounds\" Value=\"600, 10, 0\"/>\n"
           "   <font Name=\"Font\" Value=\"fonts/mono.xml\"/>\n" +
           extra + "</Properties>" + states + "</SceneNode>\n";
}

inline std::string caption(const std::string& name) {
    // The frame and the text are siblings under the named node, so tests reach each by name from
    // the caption. The border of 6 and 4 gives a text 10 high a frame of 4 + 10 + 4 = 18.
    return "<SceneNode Type=\"BaseNode\"><Properties>\n" + nodeName(name) +
           "</Properties>\n"
           "<SceneNode Type=\"NineGridSpriteNode\"><Properties>\n" +
           nodeName("Bg") +
           "   <atlasTexture Name=\"AtlasTexture\" Value=\"frame.png\"/>\n"
           "   <vector2d Name=\"TopLeftDelta\" Value=\"6, 4\"/>\n"
           "   <vector2d Name=\"BottomRightDelta\" Value=\"6, 4\"/>\n"
           "</Properties></SceneNode>\n" +
           textNode("Text") + "</SceneNode>\n";
}

inline std::string itemRow(const std::string& name) {
    return "<SceneNode Type=\"BaseNode\"><Properties>\n" + nodeName(name) +
           "<vector3d Name=\"Bounds\" Value=\"10, 60, 0\"/>\n"
           "</Properties>\n"
           " <States>" + lasting("Small") + lasting("Big") + lasting("HintUp") + lasting("HintDown") + "</States>\n"
           "<SceneNode Type=\"NineGridSpriteNode\"><Properties>\n" +
           nodeName("ItemsBg") +
           "   <vector3d Name=\"Bounds\" Value=\"10, 60, 0\"/>\n"
           "   <atlasTexture Name=\"AtlasTexture\" Value=\"frame.png\"/>\n"
           "   <vector2d Name=\"TopLeftDelta\" Value=\"8, 8\"/>\n"
           "   <vector2d Name=\"BottomRightDelta\" Value=\"6, 6\"/>\n"
           "</Properties>\n"
           " <SceneNode Type=\"ControlNode\"><Properties>\n" +
           nodeName("Item") +
           "   <string Name=\"TemplateName\" Value=\"HintItem\"/>\n"
           " </Properties>\n" +
           textNode("Text") +
           " </SceneNode>\n"
           "</SceneNode>\n" +
           textNode("Replica", "   <vector3d Name=\"Position\" Value=\"12, 20, 0\"/>\n",
                    "<States>" + lasting("Multiline") + lasting("Singleline") + "</States>") +
           "</SceneNode>\n";
}

inline std::string hintTemplates() {
    std::string iconStates;
    for (const auto& entry : kIconStates) {
        // Each state is named after its resource, so an icon takes its picture by entering the
        // state with that name. A new resource therefore needs an entry in the table above and a
        // picture in the atlas. The first name is wrapped in a std::string because two character
        // pointers cannot be joined with a plus.
        iconStates += "   <State Name=\"" + std::string(entry[0]) +
                      "\"><StartAnimator Type=\"SetProps\"><atlasTexture Name=\"AtlasTexture\" Value=\"" +
                      entry[1] + "\"/></StartAnimator></State>\n";
    }
    // The row and arrow sizes feed the expected positions: the equals sign is 20 wide, so a
    // produce row after a build row of 47 starts at 67, and the arrow adds 8 to a row 60 high,
    // giving a hint of 68. The picture states set a texture through a start animator, while
    // Enabled, Disabled and Produce keep running, so the latter can be read back as the icon's
    // current state.
    return "<SceneNode Type=\"TemplateCollectionNode\">\n"
           " <Uses><AtlasTextureCollection Value=\"art/icons.xml\"/></Uses>\n"
           " <SceneNode Type=\"BaseNode\"><Properties>\n" +
           nodeName("HintTemplate") + " </Properties>\n" +
           caption("UpperText") + itemRow("Build") +
           "<SceneNode Type=\"BaseNode\"><Properties>\n" + nodeName("Equal") +
           "<vector3d Name=\"Bounds\" Value=\"20, 20, 0\"/></Properties></SceneNode>\n" + itemRow("Produce") +
           caption("LowerText") +
           "<SceneNode Type=\"BaseNode\"><Properties>\n" + nodeName("Arrow") +
           "<vector3d Name=\"Bounds\" Value=\"16, 8, 0\"/></Properties></SceneNode>\n"
           " </SceneNode>\n"
           " <SceneNode Type=\"BaseNode\"><Properties>\n" +
           nodeName("HintItem") +
           " </Properties>\n"
           "  <SceneNode Type=\"SpriteNode\"><Properties>\n" +
           nodeName("Bg") +
           "  </Properties>\n"
           "  <States>\n" +
           iconStates + lasting("Enabled") + lasting("Disabled") + lasting("Produce") +
           "  </States></SceneNode>\n"
           " </SceneNode>\n"
           " <SceneNode Type=\"BaseNode\"><Properties>\n" +
           nodeName("MenuTemplate") +
           "   <vector3d Name=\"Bounds\" Value=\"100, 80, 0\"/>\n"
           " </Properties></SceneNode>\n"
           "</SceneNode>\n";
}

// The container covers the whole 800 by 600 scene from its origin, so it can serve as the area the
// hint must stay within. The target is outside that container, as a sibling. The menu button has
// no bounds of its own here; its 100 by 80 size is given by its template.
inline const char* const kHintScene =
    "<SceneNode Type=\"SceneNode\"><Properties>\n"
    "  <string Name=\"Name\" Value=\"HintScene\"/>\n"
    "  <vector3d Name=\"Bounds\" Value=\"800, 600, 0\"/>\n"
    " </Properties>\n"
    " <SceneNode Type=\"ControlNode\"><Properties>\n"
    "   <string Name=\"Name\" Value=\"HintNode\"/>\n"
    "   <vector3d Name=\"Bounds\" Value=\"800, 600, 0\"/>\n"
    "  </Properties>\n"
    "  <SceneNode Type=\"GHintNode\"><Properties>\n"
    "    <string Name=\"Name\" Value=\"GameHint\"/>\n"
    "    <string Name=\"TemplateName\" Value=\"HintTemplate\"/>\n"
    "  </Properties></SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"BaseNode\"><Properties>\n"
    "   <string Name=\"Name\" Value=\"Target\"/>\n"
    "   <vector3d Name=\"Position\" Value=\"400, 300, 0\"/>\n"
    "   <vector3d Name=\"Bounds\" Value=\"40, 30, 0\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"ControlNode\"><Properties>\n"
    "   <string Name=\"Name\" Value=\"MenuButton\"/>\n"
    "   <string Name=\"TemplateName\" Value=\"MenuTemplate\"/>\n"
    "   <vector3d Name=\"Position\" Value=\"600, 0, 0\"/>\n"
    " </Properties></SceneNode>\n"
    "</SceneNode>\n";

// This just writes files and loads nothing. The fixture calls it before starting the rig, then
// loads the templates before entering the scene, because the hint and the menu button refer to
// templates by name. The file names here must match those the fixture passes.
inline void writeHintContent(const TempDir& dir) {
    writeIconAtlas(dir);
    writeMonoFont(dir);
    dir.write("templates.kscn", hintTemplates());
    dir.write("hint.kscn", kHintScene);
}

}  // namespace game::test
