// Reading and writing particle collection files.
#include "engine/nodes/particles/particle_collection.h"

#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/nodes/particles/emitter_registry.h"
#include "engine/scene/content_manager.h"

namespace kyr {

// Keeps the named emitters of one XML file in a map by name. Reading walks the document, has the
// type registry make an emitter for each "ParticleEmitter" element, lets that emitter read its own
// content, then offers it to the content manager's cache and stores it in the map. Lookup and
// writing use the map alone, so an emitter without a name is dropped after reading and is not
// written back.
ParticleCollection::ParticleCollection(const ResourceKey& key) : Resource(key, kContentFlagNeverCache) {}

ParticleCollection::~ParticleCollection() { emitters_.clear(); }

BaseEmitter* ParticleCollection::findEmitter(const stringc& name) const {
    const auto entry = emitters_.find(name);
    return entry.atEnd() ? nullptr : entry->value.get();
}

void ParticleCollection::readXml(XmlReader* reader) {
    // Clearing comes before the checks, so a null reader leaves the collection empty instead of
    // unchanged.
    emitters_.clear();
    ContentLookup* owner = contentOwner(resourceKey_);
    if (!reader || !owner) return;
    // An owner of another class leaves this null: the emitters still enter the map, but none is
    // cached.
    auto* manager = dynamic_cast<CContentManager*>(owner);
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"ParticleCollection") break;
        if (type != XmlNodeType::Element || !(reader->getNodeName() == u"ParticleEmitter")) continue;
        RefHandle<BaseEmitter> emitter =
            getEmitterTypeRegistry().create(reader->getAttributeValue(u"Type"), makeContentKey(owner, stringw()));
        if (!emitter) continue;
        emitter->readXml(reader);
        const stringc& name = emitter->getName();
        if (name.empty()) continue;
        if (manager) (void)manager->addToCacheAs(makeContentKey(owner, fromUtf8(name.c_str())), emitter.get());
        (void)emitters_.insert(name, emitter);
    }
}

void ParticleCollection::writeXml(XmlWriter* writer) const {
    if (!writer) return;
    writer->writeElement(u"ParticleCollection", false);
    writer->writeLineBreak();
    for (auto it = emitters_.begin(); !it.atEnd(); ++it) it->value->writeXml(writer);
    writer->writeClosingTag(u"ParticleCollection");
    writer->writeLineBreak();
}

}  // namespace kyr
