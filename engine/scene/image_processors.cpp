// Loading images, textures, atlas collections and fonts as content, and
// keeping image textures alive across a change of video driver.
#include "engine/scene/image_processors.h"

#include "engine/core/file_objects.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/device/engine_services.h"
#include "engine/scene/bitmap_font.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/image/image.h"
#include "engine/video/image/image_loader_manager.h"

namespace kyr {

namespace {

// Turns files into images, textures, atlas collections and fonts, with one processor for each
// content type. The texture types build on each other through the content manager: an atlas
// texture asks for the image texture of the same file, which asks for the image, which the image
// loaders decode. Collections and fonts are read from XML instead. When the video driver goes
// away, the processors that hold it let it go, and image textures in the cache lose their driver
// texture; once a new driver is there, those textures are rebuilt from their images. Loading
// answers null when a needed step fails.
template <class T>
RefHandle<T> contentAs(const RefHandle<Resource>& content) {
    // dynamic_cast gives null both for missing content and for content of another type, so callers
    // need a single test.
    return RefHandle<T>::share(dynamic_cast<T*>(content.get()));
}

// The driver texture of an image, one reference for the caller.
RefHandle<IDriverTexture> makeDriverTexture(IGraphicsDriver* driver, Image* image) {
    // The null image matters: the rebuild after a driver change passes on its image without
    // checking that it was found.
    if (!driver || !image) return nullptr;
    // adopt takes over the reference that createDeviceTexture hands out; share would add another
    // one that nobody releases.
    return RefHandle<IDriverTexture>::adopt(driver->createDeviceTexture(image));
}

}  // namespace

// --- 'itex' ------------------------------------------------------------------

ImageTextureProcessor::ImageTextureProcessor(IGraphicsDriver* videoDriver)
    : IContentProcessor(EventCategory::Device), videoDriver_(RefHandle<IGraphicsDriver>::share(videoDriver)) {}

ImageTextureProcessor::~ImageTextureProcessor() = default;

u32 ImageTextureProcessor::getContentType() const { return kContentImageTexture; }

// Gets the decoded image through the manager, uploads it to the driver and wraps the result.
// Without a driver there is no texture, so the load fails even when the image itself is readable.
RefHandle<Resource> ImageTextureProcessor::load(CContentManager* manager, IInputFile* file, const ResourceKey& key) {
    if (!manager || !file) return nullptr;
    RefHandle<Image> image = contentAs<Image>(manager->getFromFile(Image::kContentType, file));
    if (!image) return nullptr;
    RefHandle<IDriverTexture> texture = makeDriverTexture(videoDriver_.get(), image.get());
    if (!texture) return nullptr;
    // The file name is stored with the texture because the rebuild in onCachedContentEvent uses it
    // to find the image again.
    auto imageTexture = makeRef<ImageTexture>(key, file->getFileName(), texture.get());
    const s32* trim = image->getTrimMargins();
    imageTexture->setTrimMargins(trim[0], trim[1], trim[2], trim[3]);
    return imageTexture;
}

// Handles both halves of a driver change for the textures in the cache. The ImageTexture objects
// stay the same and only the driver texture inside them is replaced, so whoever holds one need not
// load it again.
void ImageTextureProcessor::onCachedContentEvent(CEvent* event, ContentCache& cache) {
    if (!event) return;
    if (event->typeId() == EventId::DeviceVideoDriverDestroyed) {
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            // Drops the texture that belonged to the old driver while the cache entry stays.
            // Entries of other types fail the cast and are passed over.
            if (auto* texture = dynamic_cast<ImageTexture*>(it->value.get())) texture->setDriverTexture(nullptr);
        }
        return;
    }
    if (event->typeId() != EventId::DeviceVideoDriverCreated) return;
    // The cast relies on the type id tested just above.
    auto* created = static_cast<CEventDeviceVideoDriverCreated*>(event);
    // The textures are made with videoDriver_, so onVideoDriverCreated must have stored the new
    // driver before this runs; otherwise nothing is rebuilt. A driver of type Null gets no
    // textures either.
    if (!created->driver || created->driver->getDriverType() == VideoDriverType::Null || !videoDriver_) return;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        auto* texture = dynamic_cast<ImageTexture*>(it->value.get());
        if (!texture) continue;
        ContentLookup* owner = contentOwner(texture->getResourceKey());
        // Without an owner there is nowhere to ask for the image, so this texture stays without a
        // driver texture.
        if (!owner) continue;
        RefHandle<Image> image = contentAs<Image>(owner->get(Image::kContentType, texture->getFileName(), false));
        // A missing image gives a null texture here.
        RefHandle<IDriverTexture> rebuilt = makeDriverTexture(videoDriver_.get(), image.get());
        // One failed rebuild leaves that entry as it was, and the loop goes on with the others.
        if (rebuilt) texture->setDriverTexture(rebuilt.get());
    }
}

// Gives up this processor's reference, so it does not keep the old driver alive. Until a new
// driver arrives, load returns null.
bool ImageTextureProcessor::onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    videoDriver_ = nullptr;
    return false;
}

bool ImageTextureProcessor::onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) {
    // The new driver serves later loads and also the rebuild of the cached textures.
    videoDriver_.reset(event->driver);
    return false;
}

// --- 'atex' ------------------------------------------------------------------

AtlasTextureProcessor::AtlasTextureProcessor(IGraphicsDriver* videoDriver)
    : IContentProcessor(EventCategory::Device), videoDriver_(RefHandle<IGraphicsDriver>::share(videoDriver)) {}

AtlasTextureProcessor::~AtlasTextureProcessor() = default;

u32 AtlasTextureProcessor::getContentType() const { return kContentAtlasTexture; }

// Wraps the image texture of the same file in an atlas texture that covers just the picture,
// leaving out padding the driver may have added around it.
RefHandle<Resource> AtlasTextureProcessor::load(CContentManager* manager, IInputFile* file, const ResourceKey& key) {
    if (!manager || !file) return nullptr;
    RefHandle<ImageTexture> imageTexture = contentAs<ImageTexture>(manager->getFromFile(kContentImageTexture, file));
    if (!imageTexture) return nullptr;
    // The whole texture in relative coordinates; it stays so when there is no driver texture to
    // measure.
    rect area(0.0f, 0.0f, 1.0f, 1.0f);
    if (const IDriverTexture* texture = imageTexture->getDriverTexture()) {
        const Dimension2D& original = texture->getOriginalSize();
        const Dimension2D& size = texture->getSize();
        // Guards the divisions below against a texture without width or height.
        if (size.width && size.height) {
            // The original size as a share of the texture's size: a 100 by 60 picture in a 128 by
            // 64 texture gives x2 = 100 / 128 = 0.78125 and y2 = 60 / 64 = 0.9375.
            area.x2 = static_cast<f32>(original.width) / static_cast<f32>(size.width);
            area.y2 = static_cast<f32>(original.height) / static_cast<f32>(size.height);
        }
    }
    const s32* trim = imageTexture->getTrimMargins();
    // The four trim margins are split into two pairs, the first two values and the last two, in
    // the order ImageTexture stores them.
    return makeRef<AtlasTexture>(key, imageTexture.get(), area,
                                 vector2d(static_cast<f32>(trim[0]), static_cast<f32>(trim[1])),
                                 vector2d(static_cast<f32>(trim[2]), static_cast<f32>(trim[3])));
}

// Only the processor's own handle changes here. Driver textures in the cache are replaced by
// ImageTextureProcessor::onCachedContentEvent.
bool AtlasTextureProcessor::onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    videoDriver_ = nullptr;
    return false;
}

bool AtlasTextureProcessor::onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) {
    videoDriver_.reset(event->driver);
    return false;
}

// --- 'atxc' ------------------------------------------------------------------

AtlasCollectionProcessor::AtlasCollectionProcessor(CFileSystem* fileSystem)
    : fileSystem_(RefHandle<CFileSystem>::share(fileSystem)) {}

AtlasCollectionProcessor::~AtlasCollectionProcessor() = default;

u32 AtlasCollectionProcessor::getContentType() const { return kContentAtlasTextureCollection; }

// Works without a manager too; then no directory is pushed and the XML is read all the same.
RefHandle<Resource> AtlasCollectionProcessor::load(CContentManager* manager, IInputFile* file, const ResourceKey& key) {
    if (!file || !fileSystem_) return nullptr;
    RefHandle<XmlReader> reader = fileSystem_->createXmlReaderFromFile(file);
    if (!reader) return nullptr;
    auto collection = makeRef<AtlasTextureCollection>(key);
    // The collection's file name is pushed only while its XML is read. No return may be put
    // between this and popDirectory, or the manager would keep the directory for later loads.
    if (manager) manager->pushDirectory(file->getFileName());
    collection->readXml(reader.get());
    if (manager) (void)manager->popDirectory();
    return collection;
}

bool AtlasCollectionProcessor::save(CContentManager*, Resource* content, IOutputFile* file, void*) {
    // Content of another type, or none, ends the save before a writer is created, so nothing is
    // written to the file.
    auto* collection = dynamic_cast<AtlasTextureCollection*>(content);
    if (!collection || !file || !fileSystem_) return false;
    RefHandle<XmlWriter> writer = fileSystem_->createXmlWriterFromFile(file);
    if (!writer) return false;
    // The XML header has to come first, since writeXml adds only the collection itself.
    writer->writeXmlHeader();
    return collection->writeXml(writer.get());
}

// --- 'imag' ------------------------------------------------------------------

ImageProcessor::ImageProcessor(CImageLoaderManager* loaders)
    : loaders_(RefHandle<CImageLoaderManager>::share(loaders)) {}

ImageProcessor::~ImageProcessor() = default;

u32 ImageProcessor::getContentType() const { return Image::kContentType; }

// Asks the engine services on each call when no manager was given, so the processor can be created
// before the image loaders are available.
CImageLoaderManager* ImageProcessor::loaders() const {
    return loaders_ ? loaders_.get() : getServices().getImageLoaderManager();
}

RefHandle<Resource> ImageProcessor::load(CContentManager*, IInputFile* file, const ResourceKey& key) {
    if (!file) return nullptr;
    // The key is passed on, so the loader creates the image under the identity the manager asked
    // for.
    RefHandle<Image> image = loaders()->loadImage(file, key);
    if (!image) {
        // An unreadable image is reported by file name here, because the null returned to callers
        // carries no reason.
        getLogger()->write(u"Can't load image: " + file->getFileName(), 2);
        return nullptr;
    }
    return image;
}

bool ImageProcessor::save(CContentManager*, Resource* content, IOutputFile* file, void* parameter) {
    const auto* image = dynamic_cast<const Image*>(content);
    if (!image) return false;
    // parameter must point to s32 values in the form writeImage expects; nothing can check that
    // behind a void pointer.
    return loaders()->writeImage(image, file, static_cast<const s32*>(parameter));
}

// --- 'font' ------------------------------------------------------------------

FontProcessor::FontProcessor(CFileSystem* fileSystem, IGraphicsDriver* videoDriver)
    : IContentProcessor(EventCategory::Device),
      fileSystem_(RefHandle<CFileSystem>::share(fileSystem)),
      videoDriver_(RefHandle<IGraphicsDriver>::share(videoDriver)) {}

FontProcessor::~FontProcessor() = default;

u32 FontProcessor::getContentType() const { return kContentFont; }

// Searches the document for a "Font" element of type "Bitmap" and lets BitmapFont read itself from
// there. Without such an element the result is null.
RefHandle<Resource> FontProcessor::load(CContentManager* manager, IInputFile* file, const ResourceKey& key) {
    if (!file || !fileSystem_) return nullptr;
    RefHandle<XmlReader> reader = fileSystem_->createXmlReaderFromFile(file);
    if (!reader) return nullptr;
    RefHandle<BitmapFont> font;
    while (reader->read()) {
        const XmlNodeType type = reader->getNodeType();
        if (!(reader->getNodeName() == u"Font")) continue;
        // The end tag of a "Font" that was not taken ends the search, so a later "Font" in the
        // same document is not looked at.
        if (type == XmlNodeType::ElementEnd) break;
        // A font of another type is passed over, and the loop then runs on to its end tag.
        if (type != XmlNodeType::Element || !(reader->getAttributeValue(u"Type") == u"Bitmap")) continue;
        font = makeRef<BitmapFont>(key);
        // The reader still stands on the "Font" start element when readXml takes over. As with
        // collections, the push is undone right after reading.
        if (manager) manager->pushDirectory(file->getFileName());
        (void)font->readXml(reader.get());
        if (manager) (void)manager->popDirectory();
        break;
    }
    return font;
}

bool FontProcessor::onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    videoDriver_ = nullptr;
    return false;
}

// Replaces only the processor's handle; fonts already loaded are not touched here.
bool FontProcessor::onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) {
    videoDriver_.reset(event->driver);
    return false;
}

// --- Installation ------------------------------------------------------------

void installImageContentProcessors() {
    (void)setStockProcessorMaker(kContentImageTexture, [](const ContentProcessorServices& s) {
        // The driver is read from the services given when the maker runs, not when it is
        // registered.
        return RefHandle<IContentProcessor>(makeRef<ImageTextureProcessor>(s.videoDriver));
    });
    (void)setStockProcessorMaker(kContentAtlasTexture, [](const ContentProcessorServices& s) {
        return RefHandle<IContentProcessor>(makeRef<AtlasTextureProcessor>(s.videoDriver));
    });
    (void)setStockProcessorMaker(kContentAtlasTextureCollection, [](const ContentProcessorServices& s) {
        return RefHandle<IContentProcessor>(makeRef<AtlasCollectionProcessor>(s.fileSystem));
    });
    (void)setStockProcessorMaker(Image::kContentType, [](const ContentProcessorServices&) {
        // No loader manager is passed in, which leaves it to loaders() to find one.
        return RefHandle<IContentProcessor>(makeRef<ImageProcessor>());
    });
    (void)setStockProcessorMaker(kContentFont, [](const ContentProcessorServices& s) {
        return RefHandle<IContentProcessor>(makeRef<FontProcessor>(s.fileSystem, s.videoDriver));
    });
}

}  // namespace kyr
