// The content manager: handing out by the content flags with caching on and
// off, relative paths against the directory stack, the cache's rules, saves
// that never cost the old file, and device events passed to the caches.
#include "engine/scene/content_manager.h"

#include "engine/core/core_ids.h"
#include "engine/core/engine_events.h"
#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/scene/content_processor.h"
#include "engine/scene/scene_ids.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kyr {
namespace {

constexpr u32 kTypeA = fourcc("tsta");
constexpr u32 kTypeB = fourcc("tstb");

std::string utf8(const stringw& text) { return toUtf8(text); }
stringw wide(const std::string& text) { return fromUtf8(text.c_str()); }

// Content holding the text of its file. It records its end, so that tests
// can tell which objects the cache let go.
class TestContent : public Resource {
public:
    TestContent(const ResourceKey& key, u32 flags, u32 type, std::string text, bool isClone,
                std::vector<std::string>* ended)
        : Resource(key, flags), text(std::move(text)), isClone(isClone), type_(type), ended_(ended) {}

    // The copy shares key, flags, text and record with the original but starts with an empty
    // `held`, so a clone does not prolong the life of what the prototype keeps. The true passed
    // for isClone is what lets tests tell it from a loaded object.
    RefHandle<Resource> clone() const override {
        return RefHandle<Resource>(makeRef<TestContent>(resourceKey_, contentFlags_, type_, text, true, ended_));
    }
    u32 contentType() const override { return type_; }

    std::string text;
    bool isClone;
    // Another piece of content this one keeps alive.
    RefHandle<Resource> held;

protected:
    // Protected, so an object ends only through its reference count. The entry is the key's name,
    // marked for copies: "b.png" for a prototype, "b.png (clone)" for its clone.
    ~TestContent() override {
        if (ended_) ended_->push_back(utf8(resourceKey_.name()) + (isClone ? " (clone)" : ""));
    }

private:
    u32 type_;
    std::vector<std::string>* ended_;
};

TestContent* asTest(const RefHandle<Resource>& content) { return dynamic_cast<TestContent*>(content.get()); }

// Serves one content type and stamps its flags on what it loads, so the flags given here decide
// how the manager caches and hands out the content. Its public lists let a test count the loads,
// see which objects ended and follow the cache events.
class TestProcessor : public IContentProcessor {
public:
    TestProcessor(u32 type, u32 flags, s32 priority = 0) : type_(type), flags_(flags), priority_(priority) {}

    s32 getPriority() const override { return priority_; }
    u32 getContentType() const override { return type_; }
    RefHandle<Resource> load(CContentManager*, IInputFile* file, const ResourceKey& key) override {
        // Noted before anything can fail, so a load that gives null still counts.
        // NothingToLoadGivesNull relies on this to see that only broken.png got this far.
        loads.push_back(utf8(file->getFileName()));
        std::string text(static_cast<size_t>(file->getSize()), '\0');
        if (!text.empty() && file->read(text.data(), file->getSize()) != file->getSize()) return nullptr;
        if (text == "fail") return nullptr;
        return RefHandle<Resource>(makeRef<TestContent>(key, flags_, type_, text, false, &ended));
    }
    // Writes the content's text; with a cut, only that many bytes, and then
    // reports failure.
    bool save(CContentManager*, Resource* content, IOutputFile* file, void*) override {
        const auto* test = dynamic_cast<TestContent*>(content);
        if (!test) return false;
        // With the text "new", a cut of 2 writes "ne" and a cut of 0 writes nothing; both then
        // report failure below. A cut must not exceed the text's length, since it is taken as the
        // byte count as it stands.
        const s32 size = cut >= 0 ? cut : static_cast<s32>(test->text.size());
        if (size > 0 && file->write(test->text.data(), size) != size) return false;
        return cut < 0;
    }
    // Each entry pairs the event's type id with the number of objects in the cache, such as "11
    // 2". One vector can be given to several processors, which makes the order of their calls
    // visible.
    void onCachedContentEvent(CEvent* event, ContentCache& cache) override {
        if (events) events->push_back(std::to_string(event->typeId()) + " " + std::to_string(cache.size()));
    }

    std::vector<std::string> loads;
    std::vector<std::string> ended;
    std::vector<std::string>* events = nullptr;
    s32 cut = -1;

protected:
    ~TestProcessor() override = default;

private:
    u32 type_;
    u32 flags_;
    s32 priority_;
};

class ContentManagerTest : public ::testing::Test {
protected:
    ContentManagerTest()
        : fileSystem_(makeRef<CFileSystem>()),
          processors_(makeRef<CContentProcessorsManager>(nullptr, nullptr, fileSystem_.get(), nullptr)) {
        // Each text tells which file was read. broken.png holds the word that makes
        // TestProcessor::load give null, and img/b.kimg has no b.png beside it, so a get for
        // img/b.png can only be met by the converted file.
        dir_.write("scenes/a.png", "a");
        dir_.write("scenes/images/x.png", "x");
        dir_.write("b.png", "b");
        dir_.write("img/b.kimg", "converted");
        dir_.write("broken.png", "fail");
        // Content names are looked up in the mounted folder.
        EXPECT_NE(fileSystem_->addArchive(wide(dir_.path().string()), ""), nullptr);
        manager_ = makeRef<CContentManager>(nullptr, fileSystem_.get(), processors_.get());
    }

    // The returned pointer is borrowed from the registry, which holds the only lasting reference.
    // The type must have no processor yet: the registry keeps the first one and takes no reference
    // to a later one, which would end with the local handle.
    TestProcessor* addProcessor(u32 type, u32 flags, s32 priority = 0) {
        RefHandle<TestProcessor> processor = makeRef<TestProcessor>(type, flags, priority);
        processors_->registerProcessor(processor.get());
        return processor.get();
    }

    // Members end in reverse order, so the manager goes before the registry. Content still in its
    // cache writes to a processor's `ended` list as it ends, and the processor has to be there for
    // that.
    test::TempDir dir_;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<CContentProcessorsManager> processors_;
    RefHandle<CContentManager> manager_;
};

TEST_F(ContentManagerTest, FlagsDecideWhatEachCallerGets) {
    const struct {
        u32 flags;
        bool caching;
        const char* expected;  // what the second get gives
        u32 loads;
        u32 cached;
    } cases[] = {
        {0, true, "clone", 1, 1},
        {kContentFlagShared, true, "same", 1, 1},
        {kContentFlagNeverCache, true, "fresh", 2, 0},
        {0, false, "fresh", 2, 0},
        {kContentFlagShared, false, "fresh", 2, 0},
        {kContentFlagNeverCache, false, "fresh", 2, 0},
    };
    // Codes are counted up from here. A fresh type means the registration is not refused as a
    // second one, and the load and cache counts start at zero for each row.
    u32 type = fourcc("fl00");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + (c.caching ? " caching" : " not caching"));
        ++type;  // a processor of its own for every case
        TestProcessor* processor = addProcessor(type, c.flags);
        manager_->setCachingEnabled(c.caching);
        RefHandle<Resource> first = manager_->get(type, u"b.png", false);
        RefHandle<Resource> second = manager_->get(type, u"b.png", false);
        ASSERT_TRUE(first && second);
        // Identity is tested first, then the clone mark; what is left is an object from a load of
        // its own. The flags 0 row with caching gives "clone" with one load, because both gets
        // copy the one cached prototype.
        const char* got = first == second ? "same" : asTest(second)->isClone ? "clone" : "fresh";
        EXPECT_STREQ(got, c.expected);
        // Even the first get, which does the loading, gives a clone when the content is cacheable
        // but not shared.
        EXPECT_EQ(asTest(first)->isClone, c.caching && c.flags == 0);
        EXPECT_EQ(asTest(second)->text, "b");
        EXPECT_EQ(processor->loads.size(), c.loads);
        EXPECT_EQ(manager_->getCachedCount(type), c.cached);
        EXPECT_EQ(first->getResourceKey().name(), stringw(u"b.png"));
        EXPECT_EQ(contentOwner(first->getResourceKey()), static_cast<ContentLookup*>(manager_.get()));
        // The cached prototype is never the object a caller holds.
        if (Resource* cached = manager_->findCached(type, first->getResourceKey())) {
            EXPECT_EQ(cached == first.get(), c.flags == kContentFlagShared);
        }
    }
}

TEST_F(ContentManagerTest, NothingToLoadGivesNull) {
    TestProcessor* processor = addProcessor(kTypeA, 0);
    EXPECT_FALSE(manager_->get(kTypeA, u"", false));
    EXPECT_FALSE(manager_->get(kTypeA, u"missing.png", false));
    EXPECT_FALSE(manager_->get(kTypeA, u"broken.png", false));
    EXPECT_FALSE(manager_->get(kTypeB, u"b.png", false));  // no processor
    EXPECT_FALSE(manager_->getFromFile(kTypeA, nullptr));
    // Of the five requests only broken.png gets as far as the processor; the others stop for lack
    // of a name, a file or a processor. The failed load leaves no cache entry either.
    EXPECT_EQ(processor->loads.size(), 1u);
    EXPECT_EQ(manager_->getCachedCount(kTypeA), 0u);
}

TEST_F(ContentManagerTest, RelativeNamesResolveAgainstTheDirectoryStack) {
    TestProcessor* processor = addProcessor(kTypeA, kContentFlagShared);
    // Only the bottom entry: names are taken as they are.
    EXPECT_EQ(utf8(manager_->popDirectory()), "");
    EXPECT_EQ(utf8(manager_->absolutePath(u"a.png")), "a.png");
    ASSERT_TRUE(manager_->get(kTypeA, u"b.png", true));

    // A pushed scene file stands for its folder: what follows the last separator is dropped, so
    // images/x.png becomes scenes/images/x.png.
    manager_->pushDirectory(u"scenes/MainMenu.kscn");
    RefHandle<Resource> x = manager_->get(kTypeA, u"images/x.png", true);
    ASSERT_TRUE(x);
    EXPECT_EQ(utf8(x->getResourceKey().name()), "scenes/images/x.png");
    EXPECT_EQ(utf8(manager_->relativePath(u"scenes/images/x.png")), "images/x.png");
    // The cache compares texts: two spellings of one path load once, other
    // letter case or separators load again.
    RefHandle<Resource> a1 = manager_->get(kTypeA, u"a.png", true);
    // "./a.png" is reduced to scenes/a.png before the cache is asked, hence the same object as a1
    // and no second load.
    RefHandle<Resource> a2 = manager_->get(kTypeA, u"./a.png", true);
    RefHandle<Resource> a3 = manager_->get(kTypeA, u"a.png", false);  // not relative: not there
    EXPECT_TRUE(a1 && a1 == a2);
    EXPECT_FALSE(a3);
    EXPECT_EQ(processor->loads, (std::vector<std::string>{"b.png", "scenes/images/x.png", "scenes/a.png"}));

    // With a trailing separator the whole entry is the folder, so "../a.png" climbs from
    // scenes/images to scenes. Popping gives entries back as they were pushed, separator and file
    // name included.
    manager_->pushDirectory(u"scenes/images/");
    EXPECT_EQ(utf8(manager_->absolutePath(u"../a.png")), "scenes/a.png");
    EXPECT_EQ(utf8(manager_->popDirectory()), "scenes/images/");
    EXPECT_EQ(utf8(manager_->popDirectory()), "scenes/MainMenu.kscn");
    EXPECT_EQ(utf8(manager_->popDirectory()), "");
    EXPECT_EQ(utf8(manager_->getCurrentDirectory()), "");
}

TEST_F(ContentManagerTest, RelativeNamesNeverLeaveTheContentFolders) {
    TestProcessor* processor = addProcessor(kTypeA, kContentFlagShared);
    test::TempDir outside;
    outside.write("secret.png", "secret");
    const stringw secret = wide((outside.path() / "secret.png").string());
    // Asked for by the program itself, an absolute path is fine.
    ASSERT_TRUE(manager_->get(kTypeA, secret, false));

    manager_->pushDirectory(u"scenes/MainMenu.kscn");
    // The get above already loaded the first name, so the refusal must hold for content the cache
    // could supply as well. The last two climb three levels from scenes/images, one more than
    // there is, with either separator.
    const stringw refused[] = {secret, u"/etc/passwd", u"\\\\server\\share\\x.png", u"C:/x.png",
                               u"images/../../../b.png", u"images\\..\\..\\..\\b.png"};
    for (const stringw& name : refused) {
        SCOPED_TRACE(utf8(name));
        test::LogCapture log;
        EXPECT_FALSE(manager_->get(kTypeA, name, true));
        EXPECT_TRUE(log.hasLine("ERR: Refused a content name outside the content folders: " + utf8(name)));
    }
    (void)manager_->popDirectory();
    // At the bottom of the stack a name is taken as it is: a leading ".." climbs out.
    {
        test::LogCapture log;
        EXPECT_FALSE(manager_->get(kTypeA, u"../b.png", true));
        EXPECT_TRUE(log.contains("outside the content folders"));
    }
    // Climbing that stays inside is fine.
    EXPECT_TRUE(manager_->get(kTypeA, u"scenes/../b.png", true));
    // No refused name was loaded. The last entry keeps its "..", as a name at the bottom of the
    // stack is checked but not rewritten.
    EXPECT_EQ(processor->loads, (std::vector<std::string>{utf8(secret), "scenes/../b.png"}));
}

TEST_F(ContentManagerTest, ImagesFallBackToTheConvertedFile) {
    for (u32 type : {kContentImage, kContentImageTexture, kContentAtlasTexture, kTypeA}) {
        SCOPED_TRACE(type);
        TestProcessor* processor = addProcessor(type, kContentFlagShared);
        RefHandle<Resource> image = manager_->get(type, u"img/b.png", false);
        if (type == kTypeA) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(asTest(image)->text, "converted");
        EXPECT_EQ(processor->loads, std::vector<std::string>{"img/b.kimg"});
        // Cached under the name asked for.
        EXPECT_EQ(utf8(image->getResourceKey().name()), "img/b.png");
        EXPECT_EQ(manager_->findCached(type, image->getResourceKey()), image.get());
    }
}

TEST_F(ContentManagerTest, FromAnOpenFileKeyedByItsName) {
    TestProcessor* processor = addProcessor(kTypeA, kContentFlagShared);
    RefHandle<IInputFile> file = fileSystem_->openFile(u"scenes/a.png");
    ASSERT_TRUE(file);
    RefHandle<Resource> fromFile = manager_->getFromFile(kTypeA, file.get());
    ASSERT_TRUE(fromFile);
    // getFromFile used the open file's name as the key, so a get by that name finds the same
    // shared object and the load count stays at one.
    EXPECT_EQ(manager_->get(kTypeA, u"scenes/a.png", false), fromFile);
    EXPECT_EQ(processor->loads.size(), 1u);
}

TEST_F(ContentManagerTest, CacheEntriesAreKeptUntilReleased) {
    addProcessor(kTypeA, kContentFlagShared);
    TestProcessor* cloning = addProcessor(kTypeB, 0);
    const ResourceKey key = makeContentKey(manager_.get(), u"k");
    RefHandle<TestContent> first = makeRef<TestContent>(key, kContentFlagShared, kTypeA, "1", false, nullptr);
    RefHandle<TestContent> second = makeRef<TestContent>(key, kContentFlagShared, kTypeA, "2", false, nullptr);
    // It has the same type and key as the others and is offered while that place is still empty,
    // so its refusal can only come from its flag.
    RefHandle<TestContent> never = makeRef<TestContent>(key, kContentFlagNeverCache, kTypeA, "n", false, nullptr);
    EXPECT_FALSE(manager_->addToCache(nullptr));
    EXPECT_FALSE(manager_->addToCache(never.get()));
    EXPECT_TRUE(manager_->addToCache(first.get()));
    EXPECT_FALSE(manager_->addToCache(second.get()));
    EXPECT_EQ(manager_->findCached(kTypeA, key), first.get());
    EXPECT_EQ(first->getReferenceCount(), 2);
    // Under another name the second object has a place of its own.
    EXPECT_TRUE(manager_->addToCacheAs(makeContentKey(manager_.get(), u"other"), second.get()));
    // Removal goes by type and name, whichever object is stored there.
    manager_->removeFromCache(second.get());
    EXPECT_EQ(manager_->findCached(kTypeA, key), nullptr);
    EXPECT_EQ(first->getReferenceCount(), 1);
    manager_->removeFromCache(nullptr);
    manager_->setCachingEnabled(false);
    // Caching off refuses new entries but does not drop what is stored: "other" is still counted
    // further down.
    EXPECT_FALSE(manager_->addToCache(first.get()));
    manager_->setCachingEnabled(true);

    // releaseUnused spares what someone holds, and what a released object
    // kept alive stays until a later call finds it unheld.
    RefHandle<Resource> held = manager_->get(kTypeA, u"b.png", false);
    RefHandle<Resource> unheld = manager_->get(kTypeA, u"scenes/a.png", false);
    RefHandle<Resource> keeper = manager_->get(kTypeA, u"scenes/images/x.png", false);
    // x.png now holds a.png, so after the two handles below are cleared a.png has two references,
    // the cache's and x.png's, while x.png has only the cache's. The first releaseUnused drops
    // x.png and spares a.png.
    asTest(keeper)->held = unheld;
    RefHandle<Resource> clone = manager_->get(kTypeB, u"b.png", false);
    unheld = nullptr;
    keeper = nullptr;
    manager_->releaseUnused();
    // b.png and "other" are held, a.png was kept by x.png until now.
    EXPECT_EQ(manager_->getCachedCount(kTypeA), 3u);
    EXPECT_EQ(cloning->ended, std::vector<std::string>{"b.png"});  // the prototype, not the clone
    EXPECT_TRUE(asTest(clone)->isClone);
    manager_->releaseUnused();
    EXPECT_EQ(manager_->getCachedCount(kTypeA), 2u);
    EXPECT_EQ(manager_->findCached(kTypeA, held->getResourceKey()), held.get());
    // clear lets go of entries regardless of other holders; the object itself lives on through
    // `held`.
    manager_->clear();
    EXPECT_EQ(manager_->getCachedCount(kTypeA), 0u);
    EXPECT_EQ(held->getReferenceCount(), 1);
}

TEST_F(ContentManagerTest, SaveReplacesTheFileOnlyWhenTheProcessorSucceeds) {
    TestProcessor* processor = addProcessor(kTypeA, kContentFlagShared);
    const stringw path = wide(dir_.file("saved.txt"));
    dir_.write("saved.txt", "old contents");
    RefHandle<TestContent> content =
        makeRef<TestContent>(makeContentKey(manager_.get(), u"x"), kContentFlagShared, kTypeA, "new", false, nullptr);

    // All rows write to one file, so the failing ones must come first: after the last row the old
    // contents are gone.
    const struct {
        s32 cut;
        bool ok;
        const char* after;
    } cases[] = {
        {0, false, "old contents"},
        {2, false, "old contents"},
        {-1, true, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        processor->cut = c.cut;
        EXPECT_EQ(manager_->save(kTypeA, content.get(), path, nullptr), c.ok);
        EXPECT_EQ(dir_.read("saved.txt"), c.after);
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "saved.txt.tmp"));
    }
    // No processor, a processor refusing the content, a folder that is not there.
    EXPECT_FALSE(manager_->save(kTypeB, content.get(), path, nullptr));
    EXPECT_FALSE(manager_->save(kTypeA, nullptr, path, nullptr));
    EXPECT_FALSE(manager_->save(kTypeA, content.get(), wide(dir_.file("none/saved.txt")), nullptr));
    EXPECT_EQ(dir_.read("saved.txt"), "new");

    // A '\' in the path is a folder separator all the way to the rename.
    dir_.write("sub/kept.txt", "old");
    // Where '\' is an ordinary character in file names, a path passed on unconverted would name a
    // file beside the folder, "sub\kept.txt", and sub/kept.txt would keep "old".
    const stringw backslashed = wide((dir_.path() / "sub").string()) + u"\\kept.txt";
    EXPECT_TRUE(manager_->save(kTypeA, content.get(), backslashed, nullptr));
    EXPECT_EQ(dir_.read("sub/kept.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "sub" / "kept.txt.tmp"));
}

TEST_F(ContentManagerTest, DeviceEventsReachTheCachesByPriority) {
    // The higher code has the lower priority, so it comes first.
    TestProcessor* a = addProcessor(kTypeA, kContentFlagShared, 1);
    TestProcessor* b = addProcessor(kTypeB, kContentFlagShared, 0);
    // It has the lowest priority number and would come first, but with nothing cached its type has
    // no cache to report. Were it called, "11 0" would appear in the list.
    TestProcessor* empty = addProcessor(fourcc("tstc"), kContentFlagShared, -5);
    std::vector<std::string> order;
    a->events = &order;
    b->events = &order;
    empty->events = &order;
    ASSERT_TRUE(manager_->get(kTypeA, u"b.png", false));
    ASSERT_TRUE(manager_->get(kTypeA, u"scenes/a.png", false));
    ASSERT_TRUE(manager_->get(kTypeB, u"b.png", false));
    RefHandle<CEvent> destroyed = makeRef<CEventDeviceVideoDriverDestroyed>();
    EXPECT_FALSE(manager_->route(RouteMode::SelfThenChildren, destroyed.get()));
    EXPECT_EQ(order, (std::vector<std::string>{"11 1", "11 2"}));
}

}  // namespace
}  // namespace kyr
