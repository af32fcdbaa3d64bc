// The particle, sound and spawner classes by name in the node library's
// registration, and the content processors its installation puts in place.
#include "engine/core/text_convert.h"
#include "engine/nodes/node_library.h"
#include "engine/scene/base_node.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Uses a factory of its own, filled by registerNodeLibrary alone, so a name missing from the
// registration fails at the ASSERT_TRUE. Two names swapped in the registration fail at the typeId
// check even though both nodes would be built.
TEST(EffectClassesTest, TheFactoryBuildsTheEffectNodesByName) {
    struct Case {
        const char16_t* name;
        u32 typeId;
    };
    const Case cases[] = {
        {u"ParticleSystemNode", NodeTypeId::ParticleSystem},
        {u"SoundNode", NodeTypeId::Sound},
        {u"SpawnerNode", NodeTypeId::Spawner},
    };
    auto factory = makeRef<NodeFactory>();
    registerNodeLibrary(*factory);
    const ResourceKey key(nullptr, stringw(u"made"));
    for (const Case& c : cases) {
        const std::string name = toUtf8(stringw(c.name));
        SCOPED_TRACE(name);
        RefHandle<BaseNode> node = factory->createNode(stringw(c.name), key);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->typeId(), c.typeId);
        EXPECT_TRUE(node->isKindOf(c.typeId));
        EXPECT_TRUE(node->isKindOf(NodeTypeId::Base));
        // Compares each node against the other two kinds as well, so an isKindOf that answered
        // true for everything would fail here. The three kinds share the Base kind but are not
        // kinds of one another.
        for (const Case& other : cases) {
            if (other.typeId != c.typeId) {
                EXPECT_FALSE(node->isKindOf(other.typeId));
            }
        }
        EXPECT_EQ(toUtf8(node->className()), name);
        EXPECT_EQ(std::string(node->classNameA().c_str()), name);
        EXPECT_EQ(node->getResourceKey(), key);
        EXPECT_FALSE(node->hitSelf(vector2d(1, 1)));
    }
}

TEST(EffectClassesTest, InstallingTheLibraryFillsTheParticleAndSoundProcessorSlots) {
    const u32 types[] = {fourcc("prtc"), fourcc("pemt"), fourcc("isnd"), fourcc("sndp")};
    // The maker slots outlive a single test. Clearing them first makes the null checks hold
    // whatever ran before, and shows that installNodeLibrary is what fills them.
    resetStockProcessorMakers();
    for (u32 type : types) EXPECT_EQ(getStockProcessorMaker(type), nullptr) << type;
    installNodeLibrary();
    auto processors = makeRef<CContentProcessorsManager>(nullptr, nullptr, nullptr, nullptr);
    for (u32 type : types) {
        SCOPED_TRACE(type);
        EXPECT_NE(getStockProcessorMaker(type), nullptr);
        IContentProcessor* processor = processors->getProcessor(type);
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(processor->getContentType(), type);
    }
    // Drops the manager, then clears what outlives this test, so that later tests start without
    // the installed makers, classes and message box hooks.
    processors = nullptr;
    resetStockProcessorMakers();
    resetStockClasses();
    resetMessageBoxHooks();
}

}  // namespace
}  // namespace kyr
