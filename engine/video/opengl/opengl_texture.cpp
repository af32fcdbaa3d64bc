// Textures of the OpenGL driver: upload with conversion and padding,
// mip-map levels, locking, and the frame-buffer-object render targets.
#include "engine/video/opengl/opengl_texture.h"

#include "engine/core/logger.h"
#include "engine/video/opengl/opengl_driver.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kyr {

namespace {

// Turns software images into OpenGL textures and runs the render targets drawn to instead of the
// window. An uploaded texture picks a size and format the driver takes, converts or pads the
// pixels, then sends level 0 and, where wanted, the smaller levels. Locking copies the GL pixels
// into a lock image, and unlocking sends them back unless the lock was read-only. A frame-buffer
// target draws straight into its colour texture and may hold a depth attachment, while a plain
// target copies the window's pixels on unbinding. Every object depends on the driver pointer, so
// GL names must be deleted before forgetDriver clears it.
u32 nextPowerOfTwo(u32 value) {
    // Zero and 1 give 1, 300 gives 512, and a power of two comes back unchanged. The bound in the
    // loop stops p at 2^31; without it a larger value would shift p to 0 and the loop would never
    // end.
    u32 p = 1;
    while (p < value && p < (1u << 31)) p <<= 1;
    return p;
}

struct GLFormat {
    GLint internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
};

// Upload formats by colour format. R5G6B5 goes up as RGB with the plain
// 5-6-5 type: it already has red in the top bits, and the BGR order has no
// packed 5-6-5 type.
bool uploadFormat(ColorFormat format, u16 version, GLFormat* out) {
    switch (format) {
        case ColorFormat::A1R5G5B5:
            *out = {GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
            return true;
        case ColorFormat::A4R4G4B4:
            *out = {GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
            return true;
        case ColorFormat::R5G6B5: *out = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
        case ColorFormat::R8G8B8: *out = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE}; return true;
        // The packed 8-8-8-8 type came into core GL with version 1.2, written 102 here; below that
        // the pixels go up as plain bytes.
        case ColorFormat::A8R8G8B8:
            *out = {GL_RGBA, GL_BGRA,
                    version >= 102 ? static_cast<GLenum>(GL_UNSIGNED_INT_8_8_8_8_REV)
                                   : static_cast<GLenum>(GL_UNSIGNED_BYTE)};
            return true;
    }
    return false;
}

}  // namespace

// Creates no GL object. The frame-buffer kinds start from here and fill in their own size, format
// and names.
COpenGLTexture::COpenGLTexture(COpenGLDriver* driver)
    : driver_(driver), hasMipMaps_(driver->getTextureFlag(kTextureMipMaps)) {
    driver_->registerTexture(this);
}

// A null image leaves a registered texture with name 0, for which lock returns null.
COpenGLTexture::COpenGLTexture(Image* image, COpenGLDriver* driver) : COpenGLTexture(driver) {
    image_ = RefHandle<Image>::share(image);
    if (!image) return;
    glGenTextures(1, &name_);
    uploadImage(image);
    // This has to follow uploadImage, which builds the smaller levels from image_. Once the image
    // is gone, regenerateMipMapLevels returns without doing anything.
    if (driver_->getTextureFlag(kTextureDiscardImage)) image_ = nullptr;
}

// After forgetDriver the driver pointer is null, so neither GL nor the driver is touched here.
// Otherwise the memory given back is byteSize_, which stays 0 when no upload succeeded.
COpenGLTexture::~COpenGLTexture() {
    if (driver_) {
        if (name_) glDeleteTextures(1, &name_);
        driver_->removeTextureMemory(byteSize_);
        driver_->unregisterTexture(this);
    }
    name_ = 0;
    image_ = nullptr;
    lockImage_ = nullptr;
}

// Needs a live GL context. A second call returns at once, and the cleared pointer makes the later
// destructor skip its GL work.
void COpenGLTexture::forgetDriver() {
    if (!driver_) return;
    if (name_) glDeleteTextures(1, &name_);
    name_ = 0;
    driver_ = nullptr;
}

// glGetError also returns errors from earlier calls, so a result is tied to one call only if the
// error state was empty before it. uploadImage empties it for that reason.
bool COpenGLTexture::checkError(const c8* what) const {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return true;
    // Errors pile up until read; what is left belongs to this call.
    while (glGetError() != GL_NO_ERROR) {
    }
    getLogger()->writeText(what, 3);
    return false;
}

void COpenGLTexture::uploadImage(Image* image) {
    imageSize_ = image->getDimension();
    if (imageSize_.width == 0 || imageSize_.height == 0) {
        getLogger()->writeText("Invalid size of image for OpenGL Texture.", 3);
        return;
    }
    // Both rules may apply in turn: without either feature, a 300x200 image becomes 512x256 and
    // then 512x512. imageSize_ keeps 300x200 for getOriginalSize.
    size_ = imageSize_;
    if (!driver_->isFeatureAvailable(DriverFeature::NonPowerOfTwoTextures)) {
        size_.width = nextPowerOfTwo(size_.width);
        size_.height = nextPowerOfTwo(size_.height);
    }
    if (!driver_->isFeatureAvailable(DriverFeature::NonSquareTextures)) {
        const u32 side = std::max(size_.width, size_.height);
        size_ = {side, side};
    }
    colorFormat_ = driver_->getTextureColorFormat(image->getColorFormat());

    RefHandle<Image> converted;
    const Image* upload = image;
    // An image that already has the right size and format is uploaded directly, with no copy made.
    // Otherwise converted owns the temporary image, and it must outlive upload, which only points
    // at it.
    if (size_ == imageSize_) {
        if (image->getColorFormat() != colorFormat_) {
            converted = makeRef<Image>(ResourceKey(), colorFormat_, image);
            upload = converted.get();
        }
    } else {
        converted = makeRef<Image>(ResourceKey(), colorFormat_, size_);
        // The image goes into the top left corner at its own scale, so a 300x200 image covers just
        // that part of a 512x512 texture.
        image->copyTo(converted.get(), IntPoint{0, 0});
        upload = converted.get();
    }
    if (!upload->getData()) return;

    GLFormat format{};
    if (uploadFormat(colorFormat_, driver_->extensions().version, &format)) {
        internalFormat_ = format.internalFormat;
        pixelFormat_ = format.pixelFormat;
        pixelType_ = format.pixelType;
    } else {
        getLogger()->writeString(
            stringc("Unsupported texture format: ") + stringc(static_cast<s32>(colorFormat_)), 3);
    }

    // Clears errors left by earlier GL calls, so that the check after the bind does not blame this
    // texture for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    driver_->setActiveTexture(0, this);
    // glBindTexture acts on the active unit, so unit 0 has to be selected before the bind for GL
    // to match what the driver was told.
    driver_->extensions().extGlActiveTexture(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, name_);
    if (!checkError("Could not bind Texture")) return;

    // GL builds the smaller levels when level 0 is specified, so the parameter must be set before
    // uploadLevel0 runs.
    if (hasMipMaps_ && driver_->isFeatureAvailable(DriverFeature::MipMapAutoUpdate)) {
        glHint(GL_GENERATE_MIPMAP_HINT_SGIS, GL_NICEST);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        automaticMipMaps_ = true;
    } else {
        // Must be cleared before the call below, which returns early while the flag is set. That
        // call also returns early when the texture has no mip-maps.
        automaticMipMaps_ = false;
        regenerateMipMapLevels();
    }
    // GL's default minifying filter reads mip levels, and a texture without them would count as
    // incomplete. Plain GL_LINEAR needs level 0 alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    hasMipMaps_ ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The filters were just set without going through this record, so it goes back to unknown and
    // the driver sends its parameters again.
    sent = SentParameters{};
    if (!uploadLevel0(upload)) return;
    // Reached only when GL accepted level 0. The count covers that level and not the smaller ones,
    // and the destructor subtracts the same number.
    byteSize_ = upload->getPitch() * upload->getHeight();
    driver_->addTextureMemory(byteSize_);
}

bool COpenGLTexture::uploadLevel0(const Image* upload) {
    // GL rounds each row up to the unpack alignment. With a pitch of 15 bytes, an alignment of 4
    // would make it step 16 bytes per row and skew the picture, so such rows use 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, (upload->getPitch() % 4) != 0 ? 1 : 4);
    // GL copies the pixels before this returns, so a temporary image may be freed right after it.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, static_cast<GLsizei>(upload->getWidth()),
                 static_cast<GLsizei>(upload->getHeight()), 0, pixelFormat_, pixelType_,
                 upload->getData());
    return checkError("Could not glTexImage2D");
}

// Builds the levels below level 0 from the kept image. Nothing happens without a driver, mip-maps
// or image, or when GL makes the levels itself.
void COpenGLTexture::regenerateMipMapLevels() {
    if (!driver_ || !hasMipMaps_ || automaticMipMaps_ || !image_) return;
    if (image_->getWidth() <= 1 && image_->getHeight() <= 1) return;
    u32 width = size_.width;
    u32 height = size_.height;
    GLint level = 0;
    driver_->setActiveTexture(0, this);
    driver_->extensions().extGlActiveTexture(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, name_);
    // Each side is halved but held at 1 until both reach it: an 8x2 texture gets levels of 4x1,
    // 2x1 and 1x1. The chain must go down to 1x1, or a filter that reads mip levels sees an
    // incomplete texture.
    do {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++level;
        RefHandle<Image> scaled = makeRef<Image>(ResourceKey(), colorFormat_, Dimension2D{width, height});
        // An image whose pixels could not be had ends the chain early; the levels already sent
        // stay.
        if (!scaled->getData()) return;
        // Each level is scaled from the full image and not from the level before, so scaling
        // losses do not add up.
        image_->copyToScaling(scaled->getData(), width, height, colorFormat_, scaled->getPitch());
        glPixelStorei(GL_UNPACK_ALIGNMENT, (scaled->getPitch() % 4) != 0 ? 1 : 4);
        glTexImage2D(GL_TEXTURE_2D, level, internalFormat_, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, pixelFormat_, pixelType_, scaled->getData());
    } while (width != 1 || height != 1);
}

// Returns the pixels of level 0 at the padded size, or null without a driver, a GL name or memory.
// The pointer belongs to lockImage_, which the texture keeps after unlock.
void* COpenGLTexture::lock(bool readOnly) {
    readOnlyLock_ = readOnlyLock_ || readOnly;
    // An ordinary texture is read from GL once, and later locks reuse that copy. A render target
    // is read again each time, since drawing may have changed it.
    if (lockImage_ && !isRenderTarget_) return lockImage_->getData();
    if (!driver_ || !name_) return nullptr;
    if (!lockImage_) {
        lockImage_ = makeRef<Image>(ResourceKey(), colorFormat_, size_);
        if (!lockImage_->getData()) {
            lockImage_ = nullptr;
            return nullptr;
        }
    }
    GLint previous = 0;
    // The binding is put back after the read, so what the driver believes is bound on the active
    // unit stays true.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name_);
    // With this extension GL writes the rows in reverse order during the read itself, so the flip
    // below is skipped. It is switched off again straight after, or later reads would come out
    // upside down.
    const bool invert = isRenderTarget_ && driver_->extensions().hasExtension(GLExt::MESA_pack_invert);
    if (invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    // An alignment of 1 makes GL write the rows back to back, with no padding bytes between them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, pixelFormat_, pixelType_, lockImage_->getData());
    if (invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // A render target's rows come from the bottom up; callers see them top
    // first, as every image has them.
    if (isRenderTarget_ && !invert) flipImageRows(lockImage_.get());
    lockFlipped_ = isRenderTarget_;
    return lockImage_->getData();
}

// Without a lock image there is nothing to do. After a read-only lock the pixels are left out of
// the upload, so changes made to them do not reach GL.
void COpenGLTexture::unlock() {
    if (!lockImage_) return;
    if (!readOnlyLock_ && driver_ && name_) {
        // The rows go back in the order the texture keeps them.
        if (lockFlipped_) flipImageRows(lockImage_.get());
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, name_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, (lockImage_->getPitch() % 4) != 0 ? 1 : 4);
        // Overwrites the existing level 0 without allocating it anew, so size and internal format
        // stay as they were first set.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(size_.width),
                        static_cast<GLsizei>(size_.height), pixelFormat_, pixelType_,
                        lockImage_->getData());
        (void)checkError("Could not glTexImage2D");
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        // The flip before the upload changed the lock image itself. Turning it again restores the
        // top-first order that lockFlipped_ stands for.
        if (lockFlipped_) flipImageRows(lockImage_.get());
    }
    readOnlyLock_ = false;
}

// A plain target has no frame buffer of its own: drawing lands in the window's buffer, in a
// viewport the size of the texture, until unbindRenderTarget copies it out.
void COpenGLTexture::bindRenderTarget() {
    glViewport(0, 0, static_cast<GLsizei>(size_.width), static_cast<GLsizei>(size_.height));
}

// Must run before the window's buffer is cleared or drawn over, since the picture exists only
// there until this copy.
void COpenGLTexture::unbindRenderTarget() {
    if (!driver_) return;
    driver_->setActiveTexture(0, this);
    driver_->extensions().extGlActiveTexture(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, name_);
    // What was drawn for the target is in the buffer drawing went to (the
    // back buffer of a double-buffered window), not the one reads start
    // from.
    GLint previousRead = GL_FRONT;
    glGetIntegerv(GL_READ_BUFFER, &previousRead);
    glReadBuffer(driver_->isDoubleBuffered() ? GL_BACK : GL_FRONT);
    // Copies from the lower left corner, where the viewport of bindRenderTarget was placed. The
    // pixels stay within GL and need no image in main memory.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(size_.width),
                        static_cast<GLsizei>(size_.height));
    glReadBuffer(static_cast<GLenum>(previousRead));
}

// ---- Frame-buffer-object render target ----

COpenGLFBOTexture::COpenGLFBOTexture(const Dimension2D& size, s32 format, COpenGLDriver* driver)
    : COpenGLTexture(driver) {
    imageSize_ = size;
    size_ = size;
    hasMipMaps_ = false;
    isRenderTarget_ = true;
    GLint filter = GL_LINEAR;
    // The colour formats keep 32-bit pixels in the lock image, read in the
    // image's own byte order.
    colorFormat_ = ColorFormat::A8R8G8B8;
    internalFormat_ = GL_RGBA8;
    pixelFormat_ = GL_BGRA;
    pixelType_ = GL_UNSIGNED_BYTE;
    // Values outside 5 to 10, among them the -1 passed for a depth attachment, keep the 8-bit
    // format and linear filter set above.
    switch (format) {
        case 5: filter = GL_NEAREST; internalFormat_ = GL_RGB16F_ARB; pixelFormat_ = GL_RED; pixelType_ = GL_FLOAT; break;
        case 6: filter = GL_NEAREST; internalFormat_ = GL_RGB16F_ARB; pixelFormat_ = GL_RGB; pixelType_ = GL_FLOAT; break;
        case 7: filter = GL_NEAREST; internalFormat_ = GL_RGBA16F_ARB; pixelFormat_ = GL_RGBA; pixelType_ = GL_FLOAT; break;
        case 8: filter = GL_NEAREST; internalFormat_ = GL_RGB32F_ARB; pixelFormat_ = GL_RED; pixelType_ = GL_FLOAT; break;
        case 9: filter = GL_NEAREST; internalFormat_ = GL_RGB32F_ARB; pixelFormat_ = GL_RGB; pixelType_ = GL_FLOAT; break;
        case 10: filter = GL_NEAREST; internalFormat_ = GL_RGBA32F_ARB; pixelFormat_ = GL_RGBA; pixelType_ = GL_FLOAT; break;
        default: break;
    }
    // Without these functions both names stay 0, and bindRenderTarget then does nothing.
    const COpenGLExtensionHandler& ext = driver_->extensions();
    if (!ext.pGlGenFramebuffersEXT || !ext.pGlBindFramebufferEXT || !ext.pGlFramebufferTexture2DEXT)
        return;
    ext.pGlGenFramebuffersEXT(1, &frameBuffer_);
    ext.pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer_);
    glGenTextures(1, &name_);
    driver_->setActiveTexture(0, this);
    ext.extGlActiveTexture(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, name_);
    // The texture has a single level, so neither filter may be one that reads mip levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer reserves storage without sending pixels, so the contents are undefined
    // until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, static_cast<GLsizei>(size.width),
                 static_cast<GLsizei>(size.height), 0, pixelFormat_, pixelType_, nullptr);
    // Acts on the bound frame buffer, so it must come before the return to buffer 0, the window's
    // own.
    ext.pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                   name_, 0);
    ext.pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Only the frame buffer is deleted here; the base destructor runs next and deletes the colour
// texture through the same driver pointer.
COpenGLFBOTexture::~COpenGLFBOTexture() {
    depthTexture_ = nullptr;
    if (driver_ && frameBuffer_ && driver_->extensions().pGlDeleteFramebuffersEXT)
        driver_->extensions().pGlDeleteFramebuffersEXT(1, &frameBuffer_);
    frameBuffer_ = 0;
}

// The frame buffer has to go first, because the base call clears driver_, which is needed to reach
// the delete function.
void COpenGLFBOTexture::forgetDriver() {
    if (driver_ && frameBuffer_ && driver_->extensions().pGlDeleteFramebuffersEXT)
        driver_->extensions().pGlDeleteFramebuffersEXT(1, &frameBuffer_);
    frameBuffer_ = 0;
    COpenGLTexture::forgetDriver();
}

// Drawing goes directly into the attached texture, so unbinding has no pixels to copy and just
// selects buffer 0.
void COpenGLFBOTexture::bindRenderTarget() {
    if (driver_ && frameBuffer_ && driver_->extensions().pGlBindFramebufferEXT)
        driver_->extensions().pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer_);
}

void COpenGLFBOTexture::unbindRenderTarget() {
    if (driver_ && driver_->extensions().pGlBindFramebufferEXT)
        driver_->extensions().pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

bool COpenGLFBOTexture::attachDepth(COpenGLFBODepthTexture* depth) {
    if (!depth || !driver_) return false;
    const COpenGLExtensionHandler& ext = driver_->extensions();
    if (!ext.pGlFramebufferTexture2DEXT || !ext.pGlFramebufferRenderbufferEXT) return false;
    // The attach calls and the status check both act on the bound frame buffer, so this one stays
    // bound until either result is known.
    bindRenderTarget();
    // Stencil users keep their depth in a texture, the others in a renderbuffer. These are
    // separate kinds of GL name, so the flag must pick the matching call.
    if (depth->usesStencil()) {
        ext.pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                       depth->getDepthName(), 0);
        // With packed storage this is the depth texture again, attached at a second point. A name
        // of 0 means there is no stencil, and depth alone is attached.
        if (depth->getStencilName())
            ext.pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                           GL_TEXTURE_2D, depth->getStencilName(), 0);
    } else {
        ext.pGlFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                          GL_RENDERBUFFER_EXT, depth->getDepthName());
    }
    if (!checkFrameBufferStatus(driver_)) {
        getLogger()->writeText("FBO incomplete", 1);
        unbindRenderTarget();
        return false;
    }
    // The reference is taken only once the buffer is complete. It keeps the attachment alive as
    // long as this target uses it.
    depthTexture_ = RefHandle<COpenGLFBODepthTexture>::share(depth);
    unbindRenderTarget();
    return true;
}

// ---- Depth attachment ----

COpenGLFBODepthTexture::COpenGLFBODepthTexture(const Dimension2D& size, bool useStencil,
                                               COpenGLDriver* driver)
    : COpenGLFBOTexture(size, -1, driver), useStencil_(useStencil) {
    // The colour storage of the base is not needed by an attachment.
    if (frameBuffer_ && driver_->extensions().pGlDeleteFramebuffersEXT)
        driver_->extensions().pGlDeleteFramebuffersEXT(1, &frameBuffer_);
    // Both names are cleared after deletion so that the base destructors and forgetDriver do not
    // delete them a second time.
    frameBuffer_ = 0;
    if (name_) glDeleteTextures(1, &name_);
    name_ = 0;
    const COpenGLExtensionHandler& ext = driver_->extensions();
    if (useStencil) {
        glGenTextures(1, &depthName_);
        glBindTexture(GL_TEXTURE_2D, depthName_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (ext.hasExtension(GLExt::EXT_packed_depth_stencil)) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, static_cast<GLsizei>(size.width),
                         static_cast<GLsizei>(size.height), 0, GL_DEPTH_STENCIL_EXT,
                         GL_UNSIGNED_INT_24_8_EXT, nullptr);
            // One texture holds 24 bits of depth and 8 of stencil, so both names are equal.
            // release compares them to avoid deleting it twice. Without the extension stencilName_
            // stays 0.
            stencilName_ = depthName_;
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(size.width),
                         static_cast<GLsizei>(size.height), 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // The binds above bypassed setActiveTexture, so what the driver remembers about this unit
        // no longer holds.
        driver_->forgetSelectedUnitBinding();
    } else if (ext.pGlGenRenderbuffersEXT && ext.pGlBindRenderbufferEXT &&
               ext.pGlRenderbufferStorageEXT) {
        // A renderbuffer can be drawn to but not sampled, which is enough for a depth test. If its
        // functions are absent, depthName_ stays 0.
        ext.pGlGenRenderbuffersEXT(1, &depthName_);
        ext.pGlBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthName_);
        ext.pGlRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24,
                                      static_cast<GLsizei>(size.width),
                                      static_cast<GLsizei>(size.height));
        ext.pGlBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
    // The base bound its (deleted) colour texture to unit 0.
    driver_->disableTextures(0);
}

COpenGLFBODepthTexture::~COpenGLFBODepthTexture() { release(); }

void COpenGLFBODepthTexture::forgetDriver() {
    // Comes before the base call, which clears driver_ and would make release return without
    // deleting anything.
    release();
    COpenGLFBOTexture::forgetDriver();
}

// useStencil_ tells which kind of name depthName_ is, as in attachDepth. Clearing both names at
// the end makes a repeated call harmless.
void COpenGLFBODepthTexture::release() {
    if (!driver_) return;
    if (useStencil_) {
        if (depthName_) glDeleteTextures(1, &depthName_);
        if (stencilName_ && stencilName_ != depthName_) glDeleteTextures(1, &stencilName_);
    } else if (depthName_ && driver_->extensions().pGlDeleteRenderbuffersEXT) {
        driver_->extensions().pGlDeleteRenderbuffersEXT(1, &depthName_);
    }
    depthName_ = 0;
    stencilName_ = 0;
}

// Tests whichever frame buffer is bound at the moment, so the caller binds the one it means first.
bool checkFrameBufferStatus(COpenGLDriver* driver) {
    const COpenGLExtensionHandler& ext = driver->extensions();
    if (!ext.pGlCheckFramebufferStatusEXT) {
        getLogger()->writeText("FBO error", 3);
        return false;
    }
    const GLenum status = ext.pGlCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    const c8* reason = nullptr;
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE_EXT: return true;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
            reason = "FBO has one or several incomplete image attachments";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
            reason = "FBO missing an image attachment";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
            reason = "FBO has one or several image attachments with different dimensions";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
            reason = "FBO has one or several image attachments with different internal formats";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: reason = "FBO has invalid draw buffer"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: reason = "FBO has invalid read buffer"; break;
        case GL_FRAMEBUFFER_UNSUPPORTED_EXT: reason = "FBO format unsupported"; break;
        // A status not listed leaves reason null, and only the general message is logged.
        default: break;
    }
    if (reason) getLogger()->writeText(reason, 3);
    getLogger()->writeText("FBO error", 3);
    return false;
}

// Swaps rows from the outside in: with 5 rows, 0 trades with 4 and 1 with 3, while row 2 stays. A
// second call restores the first order, which unlock relies on.
void flipImageRows(Image* image) {
    if (!image || !image->getData()) return;
    const u32 pitch = image->getPitch();
    const u32 height = image->getHeight();
    std::vector<u8> row(pitch);
    u8* data = image->getData();
    for (u32 y = 0; y < height / 2; ++y) {
        u8* top = data + static_cast<size_t>(y) * pitch;
        // The offset is computed in size_t, so large images do not overflow 32 bits. With a height
        // of 0 the loop never runs, and height - 1 cannot wrap.
        u8* bottom = data + static_cast<size_t>(height - 1 - y) * pitch;
        std::memcpy(row.data(), top, pitch);
        std::memcpy(top, bottom, pitch);
        std::memcpy(bottom, row.data(), pitch);
    }
}

}  // namespace kyr
