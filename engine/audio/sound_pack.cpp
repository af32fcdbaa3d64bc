// Reading sound packs.
#include "engine/audio/sound_pack.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml_reader.h"

namespace kyr {

// Turns the SoundCue elements of an XML stream into cue templates and hands them to a sound
// manager. readXml must run before registerCues, which passes on only what has been read by then.
// The pack keeps its own handles, so its cues stay alive even after the manager drops them.
SoundPack::SoundPack(const ResourceKey& key) : Resource(key, kContentFlagShared) {}

void SoundPack::readXml(XmlReader* reader, IAudioDriver* driver) {
    if (!reader) return;
    ContentLookup* contentManager = contentOwner(resourceKey_);
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (type == XmlNodeType::ElementEnd && reader->getNodeName() == u"SoundPack") break;
        if (type != XmlNodeType::Element || reader->getNodeName() != u"SoundCue") continue;
        const stringc name(toUtf8(reader->getAttributeValue(u"Name")).c_str());
        RefHandle<SoundCue> cue = makeRef<SoundCue>(NameId(name));
        cue->readXml(reader, contentManager, driver);
        cues_.push_back(cue);
    }
}

void SoundPack::registerCues(SoundManager* manager) {
    if (!manager) return;
    // A name that is already registered is refused without stopping the loop, so the first
    // template of a name wins, within a pack and across packs.
    for (const RefHandle<SoundCue>& cue : cues_) (void)manager->addCue(cue.get());
}

}  // namespace kyr
