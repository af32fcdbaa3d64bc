// Particle content through a real content manager: the collection file and
// its cached emitters, single emitter files, how each type is cached
// (collections never, emitters as prototypes handed out as clones), saving
// and reading back, and a node finding its emitter by name.
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/particles/particle_collection.h"
#include "engine/nodes/particles/particle_processors.h"
#include "engine/nodes/particles/particle_system_node.h"
#include "engine/scene/content_manager.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

// Drives particle content from XML on disk to the emitter that a node plays. The fixture writes
// small files into a temporary directory, mounts it as an archive, and builds the file system,
// processors and content manager on top. The tests request content by type and name through get,
// and look at the manager's own stored objects through cachedEmitter, so that a handed-out clone
// and its prototype can be told apart by address. Loading a collection is what makes its emitters
// findable by name, so the order of requests within a test matters.
stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }

// The values are pasted in without escaping, so they must be whole elements, such as the lines
// nameValue and rangeValue return. For an empty string the Properties element is left out instead
// of being written empty.
std::string emitterXml(const char* type, const std::string& values) {
    std::string xml = std::string("<ParticleEmitter Type=\"") + type + "\">\n";
    if (!values.empty()) xml += "<Properties>\n" + values + "</Properties>\n";
    return xml + "</ParticleEmitter>\n";
}

std::string nameValue(const char* name) { return std::string("<string Name=\"Name\" Value=\"") + name + "\"/>\n"; }
// The value is the pair as text: "5, 6" under PPSRange reads back as a rateRange of vector2d(5,
// 6).
std::string rangeValue(const char* name, const char* value) {
    return std::string("<vector2d Name=\"") + name + "\" Value=\"" + value + "\"/>\n";
}

class ParticleContentTest : public ::testing::Test {
protected:
    ParticleContentTest() {
        test::resetServices();
        installParticleContentProcessors();
        fileSystem_ = makeRef<CFileSystem>();
        processors_ = makeRef<CContentProcessorsManager>(nullptr, nullptr, fileSystem_.get(), nullptr);
        manager_ = makeRef<CContentManager>(nullptr, fileSystem_.get(), processors_.get());
        // Six emitters stand inside the collection and one after its end tag, yet just Fire and
        // Smoke are expected to come through. The rest cover an empty element, a type without a
        // factory, a missing name, a name already taken, and a position outside the collection.
        const std::string collection =
            "<?xml version=\"1.0\"?>\n<ParticleCollection>\n" +
            emitterXml("PointEmitter", nameValue("Fire") + rangeValue("PPSRange", "5, 6") +
                                           rangeValue("RadiusRange", "1, 2")) +
            // An empty element ends at once and takes nothing of the next one.
            "<ParticleEmitter Type=\"PointEmitter\"/>\n" +
            emitterXml("RectangleEmitter", nameValue("Smoke") + rangeValue("XRange", "3, 4")) +
            emitterXml("BaseEmitter", nameValue("Plain")) +  // no factory
            emitterXml("PointEmitter", rangeValue("PPSRange", "1, 1")) +  // no name
            emitterXml("PointEmitter", nameValue("Fire") + rangeValue("PPSRange", "99, 99")) +  // taken
            "<Comment/>\n</ParticleCollection>\n<ParticleEmitter Type=\"PointEmitter\"/>\n";
        dir_.write("scenes/ParticleCollection.xml", collection);
        dir_.write("scenes/Empty.xml", "<ParticleCollection></ParticleCollection>");
        // The first emitter has a type that cannot be made, the next is the one expected, and the
        // third shows whether the scan went on too far.
        dir_.write("fx/single.xml", "<Effects>\n" + emitterXml("FogEmitter", nameValue("Fog")) +
                                        emitterXml("RectangleEmitter", nameValue("Rain") +
                                                                           rangeValue("YRange", "7, 8")) +
                                        emitterXml("PointEmitter", nameValue("Second")) + "</Effects>\n");
        dir_.write("fx/anonymous.xml", emitterXml("PointEmitter", rangeValue("LifeTimeRange", "10, 20")));
        dir_.write("fx/broken.xml", "not xml at all <<<");
        dir_.write("out/.keep", "");
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and does
        // not compile inside a constructor.
        EXPECT_NE(fileSystem_->addArchive(wide(dir_.path().string()), ""), nullptr);
    }
    ~ParticleContentTest() override {
        resetStockProcessorMakers();
        test::resetServices();
    }

    // A failed request and content of a different class both give an empty handle, as dynamic_cast
    // yields null for either. The returned handle takes a reference of its own, because content
    // drops its one on return.
    template <class T>
    RefHandle<T> get(u32 type, const char* name) {
        RefHandle<Resource> content = manager_->get(type, wide(name), false);
        return RefHandle<T>::share(dynamic_cast<T*>(content.get()));
    }
    // Looks in the cache alone, without requesting anything, so null means that no earlier step
    // cached the name. The pointer is borrowed from the cache and carries no reference.
    BaseEmitter* cachedEmitter(const char* name) {
        return dynamic_cast<BaseEmitter*>(
            manager_->findCached(kContentParticleEmitter, makeContentKey(manager_.get(), wide(name))));
    }

    // Members are destroyed in reverse order: the content manager goes first and the directory
    // last, once the objects reading from it have been released.
    test::TempDir dir_;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<CContentProcessorsManager> processors_;
    RefHandle<CContentManager> manager_;
};

TEST_F(ParticleContentTest, ACollectionCachesItsNamedEmittersAndIsNeverCachedItself) {
    RefHandle<ParticleCollection> collection = get<ParticleCollection>(kContentParticleCollection,
                                                                       "scenes/ParticleCollection.xml");
    ASSERT_TRUE(collection);
    EXPECT_NE(toUtf8(collection->getPath()).find("ParticleCollection.xml"), std::string::npos);
    std::vector<std::string> names;
    for (auto it = collection->getEmitters().begin(); !it.atEnd(); ++it) names.push_back(it->key.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Fire", "Smoke"}));
    // The first of two emitters of one name stays, in the map and the cache.
    EXPECT_EQ(collection->findEmitter("Fire")->rateRange, vector2d(5, 6));
    ASSERT_NE(cachedEmitter("Fire"), nullptr);
    EXPECT_EQ(cachedEmitter("Fire")->rateRange, vector2d(5, 6));
    EXPECT_EQ(static_cast<PointEmitter*>(cachedEmitter("Fire"))->radiusRange, vector2d(1, 2));
    EXPECT_EQ(cachedEmitter("Smoke")->typeId(), EmitterTypeId::Rectangle);
    EXPECT_EQ(static_cast<RectangleEmitter*>(cachedEmitter("Smoke"))->xRange, vector2d(3, 4));
    EXPECT_EQ(cachedEmitter("Plain"), nullptr);
    EXPECT_EQ(manager_->getCachedCount(kContentParticleEmitter), 2u);

    RefHandle<ParticleCollection> again = get<ParticleCollection>(kContentParticleCollection,
                                                                  "scenes/ParticleCollection.xml");
    ASSERT_TRUE(again);
    // The first collection is still held here, so a different address can only mean a second
    // object, not reused memory.
    EXPECT_NE(again.get(), collection.get());
    EXPECT_EQ(manager_->getCachedCount(kContentParticleCollection), 0u);

    RefHandle<ParticleCollection> empty = get<ParticleCollection>(kContentParticleCollection, "scenes/Empty.xml");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->getEmitters().empty());
    EXPECT_FALSE(get<ParticleCollection>(kContentParticleCollection, "scenes/Missing.xml"));
}

// An empty ResourceKey leaves the collection without a content manager. The reader comes straight
// from the file system, on the same file that gives two emitters when a manager loads it, so the
// missing owner makes the difference.
TEST_F(ParticleContentTest, ACollectionWithoutAnOwnerReadsNothing) {
    RefHandle<ParticleCollection> loose = makeRef<ParticleCollection>(ResourceKey());
    RefHandle<XmlReader> reader = fileSystem_->createXmlReader(u"scenes/ParticleCollection.xml");
    ASSERT_TRUE(reader);
    loose->readXml(reader.get());
    EXPECT_TRUE(loose->getEmitters().empty());
    EXPECT_EQ(manager_->getCachedCount(kContentParticleEmitter), 0u);
}

TEST_F(ParticleContentTest, AnEmitterFileGivesItsFirstKnownEmitterByFileAndByName) {
    RefHandle<BaseEmitter> rain = get<BaseEmitter>(kContentParticleEmitter, "fx/single.xml");
    ASSERT_TRUE(rain);
    EXPECT_EQ(rain->getName(), stringc("Rain"));
    EXPECT_EQ(static_cast<RectangleEmitter*>(rain.get())->yRange, vector2d(7, 8));
    // The request named a file, but the prototype is stored under the emitter's own name.
    ASSERT_NE(cachedEmitter("Rain"), nullptr);
    EXPECT_EQ(cachedEmitter("Second"), nullptr) << "the scan ends after the first emitter made";
    // Cached as a prototype: every request gets a clone of its own.
    RefHandle<BaseEmitter> again = get<BaseEmitter>(kContentParticleEmitter, "fx/single.xml");
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), rain.get());
    EXPECT_NE(again.get(), cachedEmitter("Rain"));
    EXPECT_EQ(static_cast<RectangleEmitter*>(again.get())->yRange, vector2d(7, 8));
    // No file is called Rain: this succeeds because the file request above left the prototype in
    // the cache.
    RefHandle<BaseEmitter> byName = get<BaseEmitter>(kContentParticleEmitter, "Rain");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->getName(), stringc("Rain"));

    // Here the root element is itself the emitter, and a missing name does not stop a direct file
    // request, whereas a collection drops nameless emitters.
    RefHandle<BaseEmitter> anonymous = get<BaseEmitter>(kContentParticleEmitter, "fx/anonymous.xml");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->lifetimeRange, vector2d(10, 20));
    EXPECT_FALSE(get<BaseEmitter>(kContentParticleEmitter, "fx/broken.xml"));
}

TEST_F(ParticleContentTest, SavedContentReadsBackTheSame) {
    RefHandle<ParticleCollection> collection = get<ParticleCollection>(kContentParticleCollection,
                                                                       "scenes/ParticleCollection.xml");
    ASSERT_TRUE(collection);
    const std::string saved = dir_.file("out/Saved.xml");
    ASSERT_TRUE(manager_->save(kContentParticleCollection, collection.get(), wide(saved), nullptr));
    const std::string firstText = dir_.read("out/Saved.xml");
    EXPECT_FALSE(firstText.empty());  // UTF-16 text

    // Without this, Fire and Smoke would still be cached from the first load, and the reread could
    // pass on the old emitters instead of the saved text.
    manager_->clear();
    RefHandle<ParticleCollection> reread = get<ParticleCollection>(kContentParticleCollection, saved.c_str());
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->getEmitters().size(), 2u);
    EXPECT_EQ(reread->findEmitter("Fire")->rateRange, vector2d(5, 6));
    EXPECT_EQ(static_cast<RectangleEmitter*>(reread->findEmitter("Smoke"))->xRange, vector2d(3, 4));
    // Saving the reread collection and comparing the bytes covers the values that the checks above
    // leave out, and the order in which they are written.
    ASSERT_TRUE(manager_->save(kContentParticleCollection, reread.get(), wide(dir_.file("out/Again.xml")), nullptr));
    EXPECT_EQ(dir_.read("out/Again.xml"), firstText);

    RefHandle<BaseEmitter> rain = get<BaseEmitter>(kContentParticleEmitter, "fx/single.xml");
    ASSERT_TRUE(rain);
    ASSERT_TRUE(manager_->save(kContentParticleEmitter, rain.get(), wide(dir_.file("out/rain.xml")), nullptr));
    manager_->clear();
    RefHandle<BaseEmitter> back = get<BaseEmitter>(kContentParticleEmitter, dir_.file("out/rain.xml").c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getName(), stringc("Rain"));
    EXPECT_EQ(static_cast<RectangleEmitter*>(back.get())->yRange, vector2d(7, 8));
    // Content of another type is refused.
    EXPECT_FALSE(manager_->save(kContentParticleEmitter, collection.get(), wide(dir_.file("out/x.xml")), nullptr));
}

TEST_F(ParticleContentTest, ANodeTakesACopyOfTheCachedEmitterByName) {
    RefHandle<ParticleCollection> collection = get<ParticleCollection>(kContentParticleCollection,
                                                                       "scenes/ParticleCollection.xml");
    ASSERT_TRUE(collection);
    // The fixture writes no Level.kscn; the path only completes a key, through which the node
    // reaches the manager.
    RefHandle<ParticleSystemNode> node =
        makeRef<ParticleSystemNode>(makeContentKey(manager_.get(), u"scenes/Level.kscn"));
    // The collection has to be loaded before this, since Smoke is a name in the cache and not a
    // file.
    node->setEmitterName(u"Smoke");
    ASSERT_NE(node->getEmitter(), nullptr);
    EXPECT_NE(node->getEmitter(), cachedEmitter("Smoke"));
    EXPECT_EQ(node->getEmitter()->typeId(), EmitterTypeId::Rectangle);
    EXPECT_EQ(static_cast<RectangleEmitter*>(node->getEmitter())->xRange, vector2d(3, 4));
    EXPECT_EQ(toUtf8(node->getEmitterName()), "Smoke");
    EXPECT_EQ(cachedEmitter("Smoke")->getTargetPool(), nullptr);

    // A file path works as well as a cached name, and the emitter then reports its own name, not
    // the path.
    node->setEmitterName(u"fx/single.xml");
    ASSERT_NE(node->getEmitter(), nullptr);
    EXPECT_EQ(node->getEmitter()->getName(), stringc("Rain"));

    // Without a content manager the node stays without an emitter.
    RefHandle<ParticleSystemNode> loose = makeRef<ParticleSystemNode>(ResourceKey());
    loose->setEmitterName(u"Smoke");
    EXPECT_EQ(loose->getEmitter(), nullptr);
    node->setEmitterName(u"");
}

}  // namespace
}  // namespace kyr
