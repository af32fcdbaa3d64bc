// The round trip every declared scene key must survive, for each class a
// factory registers: a node with every key away from its default writes
// each of them (and a fresh node none of those it holds at their defaults), a fresh node reading
// that set and a copy of the node hold the same values, and the reflected
// entry of each key reads the value that was written.
#pragma once

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/scene/base_node.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace kyr::test {

// Moves a key away from its default; a texture or a font key takes the
// stand-in of its kind. False for a key of a kind the check cannot move.
inline bool moveSceneKeyAway(const SceneKeyEntry& k, BaseNode& node) {
    if (k.moveAway) {
        k.moveAway(k, node);
        return true;
    }
    static const RefHandle<AtlasTexture> texture =
        makeRef<AtlasTexture>(ResourceKey(nullptr, stringw(u"away.png")), nullptr, rect(0, 0, 1, 1), vector2d(0, 0),
                              vector2d(0, 0));
    static const RefHandle<BitmapFont> font = makeRef<BitmapFont>(ResourceKey(nullptr, stringw(u"away.font")));
    RefHandle<CPropertyData> held = k.getter(node);
    if (!held) return false;
    if (held->typeId() == kPropertyTypeAtlasTexture) {
        k.store(k, node, makeAtlasTextureProperty(texture.get()));
    } else if (held->typeId() == kPropertyTypeFont) {
        k.store(k, node, makeFontProperty(font.get()));
    } else {
        return false;
    }
    return true;
}

// A class the round trip leaves out, or only one key of it (key not null),
// with why.
struct SceneKeyRoundTripGap {
    const char* className;
    const char* key;
    const char* reason;
};

// The round trip of one class but the keys left out; adds the keys it
// checked to checked.
inline void expectClassSceneKeysRoundTrip(const NodeFactory& factory, const stringw& name, u32& checked,
                                          std::initializer_list<SceneKeyRoundTripGap> gaps = {}) {
    auto leftOut = [&](const SceneKeyEntry& k) {
        for (const SceneKeyRoundTripGap& gap : gaps) {
            if (gap.key && name == fromUtf8(gap.className) && std::string(gap.key) == k.key) return true;
        }
        return false;
    };
    const ResourceKey key(nullptr, stringw(u"round trip"));
    SCOPED_TRACE(toUtf8(name));
    {
        RefHandle<BaseNode> source = factory.createNode(name, key);
        if (!source) return;
        array<const SceneKeyList*> lists;
        source->collectSceneKeyLists(lists);
        if (lists.empty()) return;

        RefHandle<PropertySet> defaults = makeRef<PropertySet>();
        source->writeProperties(*defaults);
        for (const SceneKeyList* list : lists) {
            for (const SceneKeyEntry& k : *list) {
                if (!k.alwaysWritten && k.atDefault(k, *source)) {
                    EXPECT_LT(defaults->indexOf(k.key), 0) << k.key << " written at its default";
                }
                EXPECT_TRUE(moveSceneKeyAway(k, *source)) << k.key << ": no value away from its default";
            }
        }

        RefHandle<PropertySet> written = makeRef<PropertySet>();
        source->writeProperties(*written);
        RefHandle<BaseNode> read = factory.createNode(name, key);
        read->readProperties(*written);
        RefHandle<BaseNode> copy = factory.createNode(name, key);
        copy->copyFrom(source.get(), nullptr);
        const PropertyTable& table = source->getPropertyTable();
        for (const SceneKeyList* list : lists) {
            for (const SceneKeyEntry& k : *list) {
                if (leftOut(k)) continue;
                SCOPED_TRACE(k.key);
                ++checked;
                ASSERT_GE(written->indexOf(k.key), 0) << "not written away from its default";
                if (!k.writeOnly) {
                    EXPECT_TRUE(k.same(*read, *source)) << "lost reading";
                }
                EXPECT_TRUE(k.same(*copy, *source)) << "lost copying";
                if (!k.reflectedName) continue;
                const s32 entry = table.indexOf(k.reflectedName);
                ASSERT_GE(entry, 0) << "no reflected entry " << k.reflectedName;
                RefHandle<CPropertyData> reflected = table[static_cast<u32>(entry)].getter(*source);
                ASSERT_TRUE(reflected);
                EXPECT_TRUE(reflected->equals(*written->get(k.key))) << "the reflected entry reads another value";
            }
        }
    }
}

// Runs the round trip over every class of the factory but the gaps (each of
// which must name a class of the factory); returns the number of keys
// checked.
inline u32 expectSceneKeysRoundTrip(const NodeFactory& factory, std::initializer_list<SceneKeyRoundTripGap> gaps = {}) {
    u32 checked = 0;
    for (const SceneKeyRoundTripGap& gap : gaps) {
        EXPECT_TRUE(factory.isNodeRegistered(fromUtf8(gap.className))) << gap.className << " is no class of the factory";
    }
    for (const stringw& name : factory.nodeClassNames()) {
        bool left = false;
        for (const SceneKeyRoundTripGap& gap : gaps) left = left || (!gap.key && name == fromUtf8(gap.className));
        if (!left) expectClassSceneKeysRoundTrip(factory, name, checked, gaps);
    }
    return checked;
}

}  // namespace kyr::test
