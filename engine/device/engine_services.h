// The process-wide holder of the engine's registries, reached through
// getServices. Registries of later subsystems are added beside these as
// they are built.
#pragma once

#include "engine/core/property_data.h"
#include "engine/core/random.h"
#include "engine/core/ref_counted.h"
#include "engine/device/named_object_registry.h"
#include "engine/video/image/image_loader_manager.h"

namespace kyr {

class CDictionary;

// What the scene library's dictionary maker hands back: the dictionary with
// one reference for the services, and the same object by its class.
struct DictionaryHolder {
    RefHandle<RefCounted> reference;
    CDictionary* dictionary = nullptr;
};

class EngineServices {
public:
    EngineServices();
    ~EngineServices();

    EngineServices(const EngineServices&) = delete;
    EngineServices& operator=(const EngineServices&) = delete;

    // Accessors add no reference.
    [[nodiscard]] CPropertyTypeRegistry& getPropertyTypeRegistry() const { return *propertyTypes_; }
    [[nodiscard]] RandomGenerator* getRandomGenerator() const { return random_.get(); }
    // Every image load and save, screenshots included, goes through it.
    [[nodiscard]] CImageLoaderManager* getImageLoaderManager() const { return imageLoaders_.get(); }
    // The engine itself puts nothing in it.
    [[nodiscard]] CNamedObjectRegistry* getNamedObjects() const { return namedObjects_.get(); }
    // The particle emitter type registry. Its class lives in the node
    // library, which installs the maker (setEmitterTypeRegistryMaker); the
    // registry is made on the first request after that. Null before.
    [[nodiscard]] RefCounted* getEmitterTypeRegistry() const;
    // The localisation dictionary every text shown to the player goes
    // through. Its class lives in the scene library, which installs the
    // maker (setDictionaryMaker); the dictionary is made on the first
    // request after that and kept. Null before.
    [[nodiscard]] CDictionary* getDictionary() const;

private:
    CPropertyTypeRegistry* propertyTypes_;
    RefHandle<RandomGenerator> random_;
    RefHandle<CImageLoaderManager> imageLoaders_;
    RefHandle<CNamedObjectRegistry> namedObjects_;
    mutable RefHandle<RefCounted> emitterTypes_;
    mutable DictionaryHolder dictionary_;
};

using DictionaryMaker = DictionaryHolder (*)();
// Installed once by the scene library; every services instance asked for
// its dictionary afterwards uses it.
void setDictionaryMaker(DictionaryMaker maker);

// Makes a new emitter type registry, one reference for the caller.
using EmitterTypeRegistryMaker = RefHandle<RefCounted> (*)();
// Installed once by the node library; every services instance made
// afterwards (and one that has not made its registry yet) uses it.
void setEmitterTypeRegistryMaker(EmitterTypeRegistryMaker maker);

// Built on first use; lives to the end of the process.
[[nodiscard]] EngineServices& getServices();

namespace test {
// Replaces the instance with a fresh one, so tests do not depend on what
// earlier tests left in the registries.
void resetServices();
}  // namespace test

}  // namespace kyr
