// Loading and saving particle collections and emitter files as content.
#include "engine/nodes/particles/particle_processors.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/nodes/particles/emitter_registry.h"
#include "engine/nodes/particles/particle_collection.h"
#include "engine/scene/content_manager.h"

namespace kyr {

namespace {

// The XML writing shared by both types: header, the object with the file's
// folder pushed, and whether every byte reached the file.
template <class WriteBody>
bool saveXml(CFileSystem* fileSystem, CContentManager* manager, IOutputFile* file, WriteBody writeBody) {
    // The manager may be null, in which case no folder is pushed; the file system and the file are
    // required.
    if (!fileSystem || !file) return false;
    RefHandle<XmlWriter> writer = fileSystem->createXmlWriterFromFile(file);
    if (!writer) return false;
    writer->writeXmlHeader();
    // There is no return between the push and the pop, which keeps the manager's folder stack
    // balanced whatever the body writes.
    if (manager) manager->pushDirectory(file->getFileName());
    writeBody(writer.get());
    if (manager) (void)manager->popDirectory();
    // Single writes are not checked as they happen. The writer is asked once at the end, so a
    // write that failed halfway still makes the save report false.
    return !writer->hasWriteError();
}

}  // namespace

// --- 'prtc' ------------------------------------------------------------------

ParticleCollectionProcessor::ParticleCollectionProcessor(CFileSystem* fileSystem)
    : fileSystem_(RefHandle<CFileSystem>::share(fileSystem)) {}

ParticleCollectionProcessor::~ParticleCollectionProcessor() = default;

u32 ParticleCollectionProcessor::getContentType() const { return kContentParticleCollection; }

RefHandle<Resource> ParticleCollectionProcessor::load(CContentManager* manager, IInputFile* file,
                                                      const ResourceKey& key) {
    if (!file || !fileSystem_) return nullptr;
    RefHandle<XmlReader> reader = fileSystem_->createXmlReaderFromFile(file);
    if (!reader) return nullptr;
    // The collection gets the caller's key, and it is the owner inside that key, not the manager
    // passed here, that its readXml caches the emitters with.
    auto collection = makeRef<ParticleCollection>(key);
    if (manager) manager->pushDirectory(file->getFileName());
    collection->setPath(file->getFileName());
    collection->readXml(reader.get());
    if (manager) (void)manager->popDirectory();
    // A readable file without a single usable emitter gives an empty collection, not null.
    return collection;
}

bool ParticleCollectionProcessor::save(CContentManager* manager, Resource* content, IOutputFile* file, void*) {
    // The cast gives null both for null content and for content of another class, so the save
    // fails before anything is written to the file.
    const auto* collection = dynamic_cast<const ParticleCollection*>(content);
    if (!collection) return false;
    return saveXml(fileSystem_.get(), manager, file, [collection](XmlWriter* writer) { collection->writeXml(writer); });
}

// --- 'pemt' ------------------------------------------------------------------

ParticleEmitterProcessor::ParticleEmitterProcessor(CFileSystem* fileSystem)
    : fileSystem_(RefHandle<CFileSystem>::share(fileSystem)) {}

ParticleEmitterProcessor::~ParticleEmitterProcessor() = default;

u32 ParticleEmitterProcessor::getContentType() const { return kContentParticleEmitter; }

RefHandle<Resource> ParticleEmitterProcessor::load(CContentManager* manager, IInputFile* file, const ResourceKey& key) {
    if (!file || !fileSystem_) return nullptr;
    RefHandle<XmlReader> reader = fileSystem_->createXmlReaderFromFile(file);
    if (!reader) return nullptr;
    // Stays null, and so becomes the result, when the scan ends without an element of a registered
    // type.
    RefHandle<BaseEmitter> emitter;
    // The end of an element of an unknown type belongs to that element: the
    // scan goes on past it to the next emitter.
    u32 skippedOpen = 0;
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (!(reader->getNodeName() == u"ParticleEmitter")) continue;
        if (type == XmlNodeType::ElementEnd) {
            // With an unknown type first and "PointEmitter" second, the first start raises the
            // count to 1, its end brings it back to 0, and the second start makes the emitter. An
            // end met while the count is 0 closes something that was not skipped, so the scan
            // stops.
            if (skippedOpen == 0) break;
            --skippedOpen;
            continue;
        }
        if (type != XmlNodeType::Element) continue;
        emitter = getEmitterTypeRegistry().create(reader->getAttributeValue(u"Type"), key);
        if (!emitter) {
            // An element closed within its own tag has no end tag to follow. Counting it would
            // leave the count one too high and make a later end look like its own.
            if (!reader->isEmptyElement()) ++skippedOpen;
            continue;
        }
        if (manager) manager->pushDirectory(file->getFileName());
        emitter->readXml(reader.get());
        if (manager) (void)manager->popDirectory();
        // The emitter already carries the key of the file; this adds a cache entry under its own
        // name, which is how a node that knows only the name finds it.
        if (manager && !emitter->getName().empty()) {
            (void)manager->addToCacheAs(makeContentKey(manager, fromUtf8(emitter->getName().c_str())), emitter.get());
        }
        break;
    }
    return emitter;
}

bool ParticleEmitterProcessor::save(CContentManager* manager, Resource* content, IOutputFile* file, void*) {
    const auto* emitter = dynamic_cast<const BaseEmitter*>(content);
    if (!emitter) return false;
    return saveXml(fileSystem_.get(), manager, file, [emitter](XmlWriter* writer) { emitter->writeXml(writer); });
}

// --- Installation ------------------------------------------------------------

void installParticleContentProcessors() {
    (void)setStockProcessorMaker(kContentParticleCollection, [](const ContentProcessorServices& s) {
        // The maker captures nothing: the file system comes from the services handed over when the
        // slot is used, so installing needs no file system yet.
        return RefHandle<IContentProcessor>(makeRef<ParticleCollectionProcessor>(s.fileSystem));
    });
    (void)setStockProcessorMaker(kContentParticleEmitter, [](const ContentProcessorServices& s) {
        return RefHandle<IContentProcessor>(makeRef<ParticleEmitterProcessor>(s.fileSystem));
    });
}

}  // namespace kyr
