// The particle collection: one XML file of named emitters. Reading it puts
// every named emitter into its content manager's cache as emitter content,
// where particle system nodes find them by "EmitterName".
#pragma once

#include "engine/core/core_ids.h"
#include "engine/core/map.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/nodes/particles/base_emitter.h"

namespace kyr {

class XmlReader;
class XmlWriter;

class ParticleCollection : public Resource {
public:
    explicit ParticleCollection(const ResourceKey& key);

    ParticleCollection(const ParticleCollection&) = delete;
    ParticleCollection& operator=(const ParticleCollection&) = delete;

    // A collection is never copied.
    [[nodiscard]] RefHandle<Resource> clone() const override { return nullptr; }
    [[nodiscard]] u32 contentType() const override { return kContentParticleCollection; }

    // Forgets the emitters held, then (only when the key has a content
    // manager as owner) reads every "ParticleEmitter" up to the end of
    // "ParticleCollection" or of the document.
    void readXml(XmlReader* reader);
    // "ParticleCollection" with the held emitters in name order.
    void writeXml(XmlWriter* writer) const;

    [[nodiscard]] const stringw& getPath() const { return path_; }
    void setPath(const stringw& path) { path_ = path; }
    [[nodiscard]] const map<stringc, RefHandle<BaseEmitter>>& getEmitters() const { return emitters_; }
    [[nodiscard]] BaseEmitter* findEmitter(const stringc& name) const;

protected:
    ~ParticleCollection() override;

private:
    stringw path_;
    map<stringc, RefHandle<BaseEmitter>> emitters_;
};

}  // namespace kyr
