// Sound loaders and writers, and the manager that picks a loader for a file:
// first by the file name's extension, then by probing the content.
#pragma once

#include "engine/audio/sound_decoder.h"
#include "engine/core/array.h"
#include "engine/core/event.h"
#include "engine/core/file_objects.h"
#include "engine/core/name_id.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"

namespace kyr {

// One sound file format that can be read.
class ISoundLoader : public virtual RefCounted {
public:
    // extension: lower-case, without the dot.
    [[nodiscard]] virtual bool matchesExtension(const stringw& extension) const = 0;
    // Whether the content, read from the file's current position, is of this
    // format; the caller rewinds the file before and after.
    [[nodiscard]] virtual bool probe(IInputFile* file) = 0;
    // A usable decoder (with frames) over the file, or null.
    [[nodiscard]] virtual RefHandle<SoundDecoder> createDecoder(IInputFile* file, const ResourceKey& key) = 0;

protected:
    ~ISoundLoader() override = default;
};

// One sound file format that can be written.
class ISoundWriter : public virtual RefCounted {
public:
    [[nodiscard]] virtual bool canWrite(const stringw& path) const = 0;
    // Writes the decoder's frames from its current position; 1 on success,
    // 0 when the file did not take everything.
    [[nodiscard]] virtual s32 write(IOutputFile* file, SoundDecoder* decoder) = 0;

protected:
    ~ISoundWriter() override = default;
};

class CSoundLoaderManager : public EventReceiver {
public:
    // Registers the stock WAV loader, the WAV writer and the OGG loader, in
    // that order.
    CSoundLoaderManager();

    CSoundLoaderManager(const CSoundLoaderManager&) = delete;
    CSoundLoaderManager& operator=(const CSoundLoaderManager&) = delete;

    // A decoder for the file, or null when no loader can decode it.
    [[nodiscard]] RefHandle<SoundDecoder> createDecoder(IInputFile* file, const ResourceKey& key);

    void addLoader(ISoundLoader* loader);
    void addWriter(ISoundWriter* writer);
    [[nodiscard]] u32 getLoaderCount() const { return loaders_.size(); }
    [[nodiscard]] u32 getWriterCount() const { return writers_.size(); }
    [[nodiscard]] ISoundLoader* getLoader(u32 index) const { return loaders_[index].get(); }
    [[nodiscard]] ISoundWriter* getWriter(u32 index) const { return writers_[index].get(); }

protected:
    ~CSoundLoaderManager() override = default;

private:
    array<RefHandle<ISoundLoader>> loaders_;
    array<RefHandle<ISoundWriter>> writers_;
};

// The part of a file name after its last dot, when that dot follows the last
// path separator; lower-cased; empty when there is none.
[[nodiscard]] stringw soundFileExtension(const stringw& fileName);

// The 8-bit form of a file name that decoders carry as their name.
[[nodiscard]] stringc soundNameFromFile(const IInputFile& file);

}  // namespace kyr
