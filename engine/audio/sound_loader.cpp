// Choosing a loader for a sound file.
#include "engine/audio/sound_loader.h"

#include "engine/audio/ogg_decoder.h"
#include "engine/audio/wav_decoder.h"
#include "engine/core/file_system.h"
#include "engine/core/text_convert.h"

namespace kyr {

// Picks a decoder for an open sound file by asking the registered loaders in list order: first
// those that claim the lower-cased extension, then those whose probe accepts the content. The WAV
// and OGG loaders are registered on construction, so loaders added later through addLoader are
// asked after them. The first decoder that comes back wins; null means that neither pass produced
// one.
CSoundLoaderManager::CSoundLoaderManager() {
    loaders_.push_back(makeRef<WavLoader>());
    writers_.push_back(makeRef<WavWriter>());
    loaders_.push_back(makeRef<OggLoader>());
}

void CSoundLoaderManager::addLoader(ISoundLoader* loader) {
    if (loader) loaders_.push_back(RefHandle<ISoundLoader>::share(loader));
}

void CSoundLoaderManager::addWriter(ISoundWriter* writer) {
    if (writer) writers_.push_back(RefHandle<ISoundWriter>::share(writer));
}

RefHandle<SoundDecoder> CSoundLoaderManager::createDecoder(IInputFile* file, const ResourceKey& key) {
    if (!file) return nullptr;
    const stringw extension = soundFileExtension(file->getFileName());
    for (const RefHandle<ISoundLoader>& loader : loaders_) {
        if (!loader->matchesExtension(extension)) continue;
        if (!file->seek(0)) continue;
        RefHandle<SoundDecoder> decoder = loader->createDecoder(file, key);
        if (decoder) return decoder;
    }
    // The name may lie about the content: ask every loader to look inside.
    for (const RefHandle<ISoundLoader>& loader : loaders_) {
        if (!file->seek(0)) continue;
        if (!loader->probe(file)) continue;
        // The probe has moved the file position, and a loader such as WavLoader parses again from
        // the header, so the file goes back to 0 a second time.
        if (!file->seek(0)) continue;
        RefHandle<SoundDecoder> decoder = loader->createDecoder(file, key);
        if (decoder) return decoder;
    }
    return nullptr;
}

stringw soundFileExtension(const stringw& fileName) {
    const s32 dot = fileName.findLast(u'.');
    if (dot < 0) return stringw();
    // A dot inside a folder name does not start an extension: "music.v2/track" gives an empty
    // string, while "a/Hit.WAV" gives "wav".
    for (u32 i = static_cast<u32>(dot) + 1; i < fileName.size(); ++i) {
        if (isPathSeparator(fileName[i])) return stringw();
    }
    stringw extension = fileName.subString(static_cast<u32>(dot) + 1);
    extension.makeLower();
    return extension;
}

stringc soundNameFromFile(const IInputFile& file) {
    return stringc(toUtf8(file.getFileName()).c_str());
}

}  // namespace kyr
