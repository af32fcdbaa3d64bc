// The content processors of images, image and atlas textures, atlas
// collections and fonts, and the call that installs them in the stock
// processor slots.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"
#include "engine/scene/content_processor.h"

namespace kyr {

class CImageLoaderManager;

// 'itex': a driver texture of the same file's image. Rebuilds the textures of
// every cached image texture when a real video driver is created again.
class ImageTextureProcessor : public IContentProcessor {
public:
    explicit ImageTextureProcessor(IGraphicsDriver* videoDriver);

    [[nodiscard]] s32 getPriority() const override { return 1; }
    [[nodiscard]] u32 getContentType() const override;
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    bool save(CContentManager*, Resource*, IOutputFile*, void*) override { return false; }
    // Event 11 drops every driver texture; event 12 with a driver that is
    // not the null driver makes each one again from its image file.
    void onCachedContentEvent(CEvent* event, ContentCache& cache) override;
    bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed* event) override;
    bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) override;

    [[nodiscard]] IGraphicsDriver* getVideoDriver() const { return videoDriver_.get(); }

protected:
    ~ImageTextureProcessor() override;

private:
    RefHandle<IGraphicsDriver> videoDriver_;
};

// 'atex': the whole of the same file's image texture.
class AtlasTextureProcessor : public IContentProcessor {
public:
    explicit AtlasTextureProcessor(IGraphicsDriver* videoDriver);

    [[nodiscard]] u32 getContentType() const override;
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    bool save(CContentManager*, Resource*, IOutputFile*, void*) override { return false; }
    void onCachedContentEvent(CEvent*, ContentCache&) override {}
    bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed* event) override;
    bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) override;

    [[nodiscard]] IGraphicsDriver* getVideoDriver() const { return videoDriver_.get(); }

protected:
    ~AtlasTextureProcessor() override;

private:
    RefHandle<IGraphicsDriver> videoDriver_;
};

// 'atxc': atlas description files.
class AtlasCollectionProcessor : public IContentProcessor {
public:
    explicit AtlasCollectionProcessor(CFileSystem* fileSystem);

    [[nodiscard]] u32 getContentType() const override;
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    // Writes the description format back.
    bool save(CContentManager* manager, Resource* content, IOutputFile* file, void* parameter) override;
    void onCachedContentEvent(CEvent*, ContentCache&) override {}

protected:
    ~AtlasCollectionProcessor() override;

private:
    RefHandle<CFileSystem> fileSystem_;
};

// 'imag': software images through the image loader manager.
class ImageProcessor : public IContentProcessor {
public:
    // Without a manager, the engine services' one is used.
    explicit ImageProcessor(CImageLoaderManager* loaders = nullptr);

    [[nodiscard]] u32 getContentType() const override;
    // Logs "Can't load image: " + the file's name when nothing loads it.
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    // parameter: a pointer to an s32 quality, or null for 100.
    bool save(CContentManager* manager, Resource* content, IOutputFile* file, void* parameter) override;
    void onCachedContentEvent(CEvent*, ContentCache&) override {}

protected:
    ~ImageProcessor() override;

private:
    [[nodiscard]] CImageLoaderManager* loaders() const;

    RefHandle<CImageLoaderManager> loaders_;
};

// 'font': bitmap fonts from font XML.
class FontProcessor : public IContentProcessor {
public:
    FontProcessor(CFileSystem* fileSystem, IGraphicsDriver* videoDriver);

    [[nodiscard]] u32 getContentType() const override;
    // The first "Font" element whose "Type" is "Bitmap"; null without one.
    RefHandle<Resource> load(CContentManager* manager, IInputFile* file, const ResourceKey& key) override;
    bool save(CContentManager*, Resource*, IOutputFile*, void*) override { return false; }
    void onCachedContentEvent(CEvent*, ContentCache&) override {}
    bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed* event) override;
    bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) override;

    [[nodiscard]] IGraphicsDriver* getVideoDriver() const { return videoDriver_.get(); }

protected:
    ~FontProcessor() override;

private:
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<IGraphicsDriver> videoDriver_;
};

// Puts the makers of 'itex', 'atex', 'atxc', 'imag' and 'font' into the
// stock processor slots; call it at start-up, before the processors
// registry is created (again after resetStockProcessorMakers).
void installImageContentProcessors();

}  // namespace kyr
