// The silent audio driver.
#include "engine/audio/null_audio_driver.h"

namespace kyr {

// Shares both objects, so they stay alive as long as the driver does.
CNullAudioDriver::CNullAudioDriver(CFileSystem* fileSystem, CSoundLoaderManager* loaders)
    : fileSystem_(RefHandle<CFileSystem>::share(fileSystem)),
      loaders_(RefHandle<CSoundLoaderManager>::share(loaders)) {}

// Built once, on the first call, from the base map plus the update event. The handler names a
// virtual method, so a derived driver's override receives the event without a map of its own.
const EventMap& CNullAudioDriver::getEventMap() {
    static const EventMap eventMap =
        extendEventMap(EventReceiver::getEventMap(),
                       {{EventId::SystemFlowUpdate, &eventHandler<&CNullAudioDriver::onUpdateEvent>}});
    return eventMap;
}

void CNullAudioDriver::setActive(bool) {}

bool CNullAudioDriver::isActive() const { return false; }

RefHandle<SoundSource> CNullAudioDriver::createSound(IInputFile*, const ResourceKey&) { return nullptr; }

RefHandle<SoundSource> CNullAudioDriver::createSoundFromFile(const stringw& path, const ResourceKey& key) {
    if (!fileSystem_) return nullptr;
    RefHandle<IInputFile> file = fileSystem_->openFile(path);
    if (!file) return nullptr;
    // createSound is virtual, so a derived driver gets path loading from here and only has to
    // override that one call.
    return createSound(file.get(), key);
}

stringc CNullAudioDriver::getName() const { return stringc("Null audio device"); }

bool CNullAudioDriver::onUpdateEvent(CEventSystemFlowUpdate*) { return false; }

}  // namespace kyr
