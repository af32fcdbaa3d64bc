// Ogg Vorbis files, decoded by vorbisfile reading through the engine's input
// files, and their loader.
#pragma once

#include "engine/audio/sound_decoder.h"
#include "engine/audio/sound_loader.h"

#include <memory>

namespace kyr {

class OggDecoder : public SoundDecoder {
public:
    explicit OggDecoder(IInputFile* file);

    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    bool rewind() override;
    s32 read(void* destination, s32 frames) override;

    // The vorbisfile callbacks over an input file (the data source pointer
    // is the IInputFile); exposed so that their answers can be checked.
    static size_t readCallback(void* buffer, size_t size, size_t count, void* source);
    static int seekCallback(void* source, s64 offset, int whence);
    static int closeCallback(void* source);
    static long tellCallback(void* source);

protected:
    ~OggDecoder() override;

private:
    struct State;

    RefHandle<IInputFile> file_;
    bool open_ = false;
    std::unique_ptr<State> state_;
};

class OggLoader : public ISoundLoader {
public:
    bool matchesExtension(const stringw& extension) const override;
    bool probe(IInputFile* file) override;
    RefHandle<SoundDecoder> createDecoder(IInputFile* file, const ResourceKey& key) override;

protected:
    ~OggLoader() override = default;
};

}  // namespace kyr
