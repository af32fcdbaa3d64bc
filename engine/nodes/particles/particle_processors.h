// The content processors of particle collections ('prtc') and single
// emitter files ('pemt'), and the call that installs them in the stock
// processor slots.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/scene/content_processor.h"

namespace kyr {

// 'prtc': a collection that caches its named emitters as it reads.
class ParticleCollectionProcessor : public IContentProcessor {
public:
    explicit ParticleCollectionProcessor(CFileSystem* fileSystem);

    [[nodiscard]] u32 getContentType() const override;
    // Null when the file is not XML.
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    bool save(CContentManager* manager, Resource* content, IOutputFile* file, void* parameter) override;
    void onCachedContentEvent(CEvent*, ContentCache&) override {}

protected:
    ~ParticleCollectionProcessor() override;

private:
    RefHandle<CFileSystem> fileSystem_;
};

// 'pemt': the first emitter of a file whose type is registered, also cached
// under its "Name" when it has one.
class ParticleEmitterProcessor : public IContentProcessor {
public:
    explicit ParticleEmitterProcessor(CFileSystem* fileSystem);

    [[nodiscard]] u32 getContentType() const override;
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    bool save(CContentManager* manager, Resource* content, IOutputFile* file, void* parameter) override;
    void onCachedContentEvent(CEvent*, ContentCache&) override {}

protected:
    ~ParticleEmitterProcessor() override;

private:
    RefHandle<CFileSystem> fileSystem_;
};

// Puts the makers of 'prtc' and 'pemt' into the stock processor slots; call
// it at start-up, before the processors registry is created.
void installParticleContentProcessors();

}  // namespace kyr
