// The device's content factories: the processors registry it makes over its
// own drivers and file system, listening ahead of everyone else, and the
// content managers it hands out, which load scene files with the engine
// services' node factory; and the profile manager it makes.
#include "engine/scene/content_factories.h"

#include "engine/core/engine_events.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/base_node.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/image_processors.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_ids.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

// A class another library installs before the device is made.
class InstalledNode : public BaseNode {
public:
    using BaseNode::BaseNode;
    u32 typeId() const override { return 2101; }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<InstalledNode>(parent, sceneManager);
    }

protected:
    ~InstalledNode() override = default;
};

// A class the game registers itself, once the device exists.
class GameNode : public BaseNode {
public:
    using BaseNode::BaseNode;
    u32 typeId() const override { return 2102; }
    RefHandle<BaseNode> cloneNode(BaseNode* parent, BaseNode* sceneManager) const override {
        return cloneAs<GameNode>(parent, sceneManager);
    }

protected:
    ~GameNode() override = default;
};

// Notes whether the registry had already seen the event when it came here.
class LaterListener : public EventReceiver {
public:
    explicit LaterListener(CContentProcessorsManager* processors)
        : EventReceiver(EventCategory::Device), processors_(processors) {}
    bool handleEvent(CEvent* event) override {
        if (event->typeId() == EventId::DeviceVideoDriverDestroyed) registryHadDropped = !processors_->getVideoDriver();
        return false;
    }
    bool registryHadDropped = false;

private:
    CContentProcessorsManager* processors_;
};

class ContentFactoriesTest : public ::testing::Test {
protected:
    ~ContentFactoriesTest() override {
        deviceFactories() = DeviceFactories();
        resetStockProcessorMakers();
        resetStockClasses();
        test::resetServices();
    }
};

TEST_F(ContentFactoriesTest, DeviceMakesItsRegistryAndContentManagersOverItsOwnParts) {
    installImageContentProcessors();
    addStockNodeClass(stringw(u"InstalledNode"), &createNodeOf<InstalledNode>);
    registerContentFactories();
    RefHandle<EngineDevice> device = RefHandle<EngineDevice>::adopt(createDevice(DeviceCreationRecord()));
    ASSERT_TRUE(device);

    CContentProcessorsManager* processors = device->getContentProcessorsManager();
    ASSERT_NE(processors, nullptr);
    EXPECT_EQ(processors->getVideoDriver(), device->getVideoDriver());
    EXPECT_EQ(processors->getFileSystem(), device->getFileSystem());
    ASSERT_NE(processors->getNodeFactory(), nullptr);
    for (u32 type : {kContentSceneNode, kContentImageTexture, kContentAtlasTexture, kContentFont}) {
        EXPECT_NE(processors->getProcessor(type), nullptr) << type;
    }

    RefHandle<CContentManager> first = RefHandle<CContentManager>::adopt(device->createContentManager());
    RefHandle<CContentManager> second = RefHandle<CContentManager>::adopt(device->createContentManager());
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getProcessors(), processors);
    EXPECT_EQ(first->getVideoDriver(), device->getVideoDriver());
    EXPECT_EQ(first->getFileSystem(), device->getFileSystem());

    // A scene file through the manager: the root's class was installed
    // before the device, and its child is an engine class.
    test::TempDir dir;
    dir.write("scenes/main.kscn",
              "<SceneNode Type=\"InstalledNode\"><SceneNode Type=\"SceneNode\"></SceneNode></SceneNode>");
    ASSERT_NE(device->getFileSystem()->addArchive(fromUtf8(dir.path().string().c_str()), ""), nullptr);
    RefHandle<Resource> loaded = first->get(kContentSceneNode, stringw(u"scenes/main.kscn"), false);
    auto* root = dynamic_cast<BaseNode*>(loaded.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->typeId(), 2101u);
    ASSERT_EQ(root->getChildren().size(), 1u);
    EXPECT_EQ(root->getChildren()[0]->typeId(), NodeTypeId::Scene);

    // The registry hears device events before a listener of priority 0.
    RefHandle<LaterListener> later = makeRef<LaterListener>(processors);
    ASSERT_TRUE(device->addListener(later.get(), 0));
    RefHandle<CEvent> destroyed = makeRef<CEventDeviceVideoDriverDestroyed>();
    (void)device->postEvent(destroyed.get());
    EXPECT_TRUE(later->registryHadDropped);
    device->removeListener(later.get());
}

TEST_F(ContentFactoriesTest, TheDeviceLoadsWithTheServicesNodeFactoryTheGameRegistersWith) {
    addStockNodeClass(stringw(u"InstalledNode"), &createNodeOf<InstalledNode>);
    registerContentFactories();
    NodeFactory* shared = getServices().getNodeFactory();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(getServices().getNodeFactory(), shared);
    EXPECT_TRUE(shared->isNodeRegistered(u"InstalledNode"));
    // A class installed once the factory exists reaches it too.
    addStockNodeClass(stringw(u"LateNode"), &createNodeOf<InstalledNode>);
    EXPECT_TRUE(shared->isNodeRegistered(u"LateNode"));

    RefHandle<EngineDevice> device = RefHandle<EngineDevice>::adopt(createDevice(DeviceCreationRecord()));
    ASSERT_TRUE(device);
    ASSERT_NE(device->getContentProcessorsManager(), nullptr);
    EXPECT_EQ(device->getContentProcessorsManager()->getNodeFactory(), shared);

    // Registered by the game after the device was made, and used by the
    // device's content managers from then on.
    getServices().getNodeFactory()->registerNode(stringw(u"GameNode"), &createNodeOf<GameNode>);
    RefHandle<CContentManager> content = RefHandle<CContentManager>::adopt(device->createContentManager());
    ASSERT_TRUE(content);
    test::TempDir dir;
    dir.write("scenes/game.kscn",
              "<SceneNode Type=\"GameNode\"><SceneNode Type=\"LateNode\"></SceneNode></SceneNode>");
    ASSERT_NE(device->getFileSystem()->addArchive(fromUtf8(dir.path().string().c_str()), ""), nullptr);
    RefHandle<Resource> loaded = content->get(kContentSceneNode, stringw(u"scenes/game.kscn"), false);
    auto* root = dynamic_cast<BaseNode*>(loaded.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->typeId(), 2102u);
    ASSERT_EQ(root->getChildren().size(), 1u);
    EXPECT_EQ(root->getChildren()[0]->typeId(), 2101u);

    // Fresh services bring a fresh factory with the installed classes only.
    test::resetServices();
    NodeFactory* fresh = getServices().getNodeFactory();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, shared);
    EXPECT_TRUE(fresh->isNodeRegistered(u"LateNode"));
    EXPECT_FALSE(fresh->isNodeRegistered(u"GameNode"));
}

TEST_F(ContentFactoriesTest, ADeviceMadeAfterRegistrationHasAnEmptyProfileManagerOverItsFileSystem) {
    {
        RefHandle<EngineDevice> bare = RefHandle<EngineDevice>::adopt(createDevice(DeviceCreationRecord()));
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->getProfileManager(), nullptr);
    }
    registerProfileManagerFactory();
    RefHandle<EngineDevice> device = RefHandle<EngineDevice>::adopt(createDevice(DeviceCreationRecord()));
    ASSERT_TRUE(device);
    ProfileManager* profiles = device->getProfileManager();
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->fileSystem, device->getFileSystem());
    EXPECT_EQ(profiles->getProfileCount(), 0u);
    EXPECT_EQ(profiles->activeProfile, nullptr);
    EXPECT_TRUE(profiles->scrambleKey.empty());
    ASSERT_TRUE(profiles->addProfile(stringw(u"Anna")));
    ASSERT_TRUE(profiles->selectProfile(0));
    EXPECT_EQ(device->getProfileManager()->activeProfile, profiles->profileAt(0));
}

}  // namespace
}  // namespace kyr
