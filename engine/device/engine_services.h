// The process-wide holder of the engine's registries, reached through
// getServices. Registries whose classes live in later libraries (the
// dictionary and node factory of the scene library, the node library's
// emitter types, the audio library's sound loaders) are made through makers
// those libraries install at start-up.
#pragma once

#include "engine/core/property_data.h"
#include "engine/core/random.h"
#include "engine/core/ref_counted.h"
#include "engine/device/named_object_registry.h"
#include "engine/video/image/image_loader_manager.h"

namespace kyr {

class CDictionary;
class CSoundLoaderManager;
class NodeFactory;

// What a later library's maker hands back: the registry with one reference
// for the services, and the same object by its class, which this library
// only knows by name.
template <class T>
struct ServiceHolder {
    RefHandle<RefCounted> reference;
    T* object = nullptr;
};

// Wraps a registry a maker has just made (where its class is complete).
template <class T>
[[nodiscard]] ServiceHolder<T> holdForServices(const RefHandle<T>& made) {
    ServiceHolder<T> holder;
    holder.object = made.get();
    holder.reference = RefHandle<RefCounted>::share(made.get());
    return holder;
}

using DictionaryHolder = ServiceHolder<CDictionary>;
using NodeFactoryHolder = ServiceHolder<NodeFactory>;
using SoundLoaderManagerHolder = ServiceHolder<CSoundLoaderManager>;

class EngineServices {
public:
    // Makes the registries in this order: property types, sound loaders,
    // dictionary, named objects, image loaders, node factory, emitter types,
    // random generator; those of a library whose maker is not installed yet
    // are made on their first request after it is.
    EngineServices();
    // Releases them in the same order.
    ~EngineServices();

    EngineServices(const EngineServices&) = delete;
    EngineServices& operator=(const EngineServices&) = delete;

    // Accessors add no reference.
    [[nodiscard]] CPropertyTypeRegistry& getPropertyTypeRegistry() const { return *propertyTypes_; }
    // The localisation dictionary every text shown to the player goes
    // through (maker: setDictionaryMaker). Null before the maker is installed.
    [[nodiscard]] CDictionary* getDictionary() const;
    // The engine itself puts nothing in it.
    [[nodiscard]] CNamedObjectRegistry* getNamedObjects() const { return namedObjects_.get(); }
    // Every image load and save, screenshots included, goes through it.
    [[nodiscard]] CImageLoaderManager* getImageLoaderManager() const { return imageLoaders_.get(); }
    // The node factory the device's content processors build scene files
    // with; the game registers its node classes here (maker:
    // setNodeFactoryMaker). Null before the maker is installed.
    [[nodiscard]] NodeFactory* getNodeFactory() const;
    // The particle emitter type registry (maker: setEmitterTypeRegistryMaker).
    // Null before the maker is installed.
    [[nodiscard]] RefCounted* getEmitterTypeRegistry() const;
    [[nodiscard]] RandomGenerator* getRandomGenerator() const { return random_.get(); }
    // The loaders every sound is decoded through (maker:
    // setSoundLoaderManagerMaker). Null before the maker is installed.
    [[nodiscard]] CSoundLoaderManager* getSoundLoaderManager() const;

private:
    CPropertyTypeRegistry* propertyTypes_;
    mutable DictionaryHolder dictionary_;
    RefHandle<CNamedObjectRegistry> namedObjects_;
    RefHandle<CImageLoaderManager> imageLoaders_;
    mutable NodeFactoryHolder nodeFactory_;
    mutable RefHandle<RefCounted> emitterTypes_;
    RefHandle<RandomGenerator> random_;
    mutable SoundLoaderManagerHolder soundLoaders_;
};

// Each maker makes a new registry with one reference for the services. It
// must not reach the services itself: it may run while they are being built.
// Installed once by its library at start-up; every services instance made
// afterwards, and one that has not made that registry yet, uses it.
using DictionaryMaker = DictionaryHolder (*)();
void setDictionaryMaker(DictionaryMaker maker);

using NodeFactoryMaker = NodeFactoryHolder (*)();
void setNodeFactoryMaker(NodeFactoryMaker maker);

using EmitterTypeRegistryMaker = RefHandle<RefCounted> (*)();
void setEmitterTypeRegistryMaker(EmitterTypeRegistryMaker maker);

using SoundLoaderManagerMaker = SoundLoaderManagerHolder (*)();
void setSoundLoaderManagerMaker(SoundLoaderManagerMaker maker);

// Built on first use; lives to the end of the process.
[[nodiscard]] EngineServices& getServices();

namespace test {
// Replaces the instance with a fresh one, so tests do not depend on what
// earlier tests left in the registries.
void resetServices();
}  // namespace test

}  // namespace kyr
