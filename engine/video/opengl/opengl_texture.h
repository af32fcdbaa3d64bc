// The OpenGL driver's textures: one uploaded from a software image, a
// colour render target on a frame-buffer object, and the depth (and
// stencil) attachment of such a target.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/video/driver_texture.h"
#include "engine/video/image/image.h"

#include <GL/gl.h>

namespace kyr {

class COpenGLDriver;

class COpenGLTexture : public IDriverTexture {
public:
    // Uploads image (referenced) at once; the image is released after the
    // upload when the driver's DiscardImage flag is set.
    COpenGLTexture(Image* image, COpenGLDriver* driver);

    void* lock(bool readOnly = false) override;
    void unlock() override;
    [[nodiscard]] const Dimension2D& getOriginalSize() const override { return imageSize_; }
    [[nodiscard]] const Dimension2D& getSize() const override { return size_; }
    [[nodiscard]] VideoDriverType getDriverType() const override { return VideoDriverType::OpenGL; }
    [[nodiscard]] ColorFormat getColorFormat() const override { return colorFormat_; }
    [[nodiscard]] u32 getPitch() const override { return lockImage_ ? lockImage_->getPitch() : 0; }
    [[nodiscard]] bool hasMipMaps() const override { return hasMipMaps_; }
    void regenerateMipMapLevels() override;
    [[nodiscard]] bool isRenderTarget() const override { return isRenderTarget_; }
    [[nodiscard]] Image* getImage() const override { return image_.get(); }
    void dropImage() override { image_ = nullptr; }

    [[nodiscard]] virtual bool isFrameBufferObject() const { return false; }
    virtual void bindRenderTarget();
    virtual void unbindRenderTarget();

    [[nodiscard]] GLuint getGLName() const { return name_; }

    // The sampling parameters last sent for this texture object, so that
    // the driver sends only what changes (-1: not known, sent the next
    // time). They are the object's own state, kept whatever unit it is on.
    struct SentParameters {
        GLint magFilter = -1, minFilter = -1, wrapS = -1, wrapT = -1;
        GLfloat anisotropy = -1.0f;
    };
    SentParameters sent;
    void setRenderTarget(bool on) { isRenderTarget_ = on; }
    [[nodiscard]] u32 getByteSize() const { return byteSize_; }
    [[nodiscard]] GLenum getPixelFormat() const { return pixelFormat_; }
    [[nodiscard]] GLenum getPixelType() const { return pixelType_; }

    // The driver is going: GL objects are deleted while its context lives,
    // and the texture no longer reaches it.
    virtual void forgetDriver();

protected:
    // For the frame-buffer-object kinds, which set their own fields.
    explicit COpenGLTexture(COpenGLDriver* driver);
    ~COpenGLTexture() override;

    void uploadImage(Image* image);
    // Uploads the pixels of upload into level 0; false when GL refused it.
    bool uploadLevel0(const Image* upload);
    [[nodiscard]] bool checkError(const c8* what) const;

    Dimension2D imageSize_;
    Dimension2D size_;
    u32 byteSize_ = 0;
    ColorFormat colorFormat_ = ColorFormat::A8R8G8B8;
    COpenGLDriver* driver_;
    RefHandle<Image> image_;
    RefHandle<Image> lockImage_;
    GLuint name_ = 0;
    GLint internalFormat_ = GL_RGBA;
    GLenum pixelFormat_ = GL_BGRA;
    GLenum pixelType_ = GL_UNSIGNED_BYTE;
    bool hasMipMaps_ = true;
    bool isRenderTarget_ = false;
    bool automaticMipMaps_ = false;
    bool readOnlyLock_ = false;
    // Whether the lock image holds rows in top-first order that were read
    // from a render target (and so must be turned back before upload).
    bool lockFlipped_ = false;
};

class COpenGLFBODepthTexture;

class COpenGLFBOTexture : public COpenGLTexture {
public:
    // format is a render-target colour format (0-4, or 5-10 for the float
    // ones).
    COpenGLFBOTexture(const Dimension2D& size, s32 format, COpenGLDriver* driver);

    [[nodiscard]] bool isFrameBufferObject() const override { return true; }
    void bindRenderTarget() override;
    void unbindRenderTarget() override;
    [[nodiscard]] bool hasMipMaps() const override { return false; }
    void forgetDriver() override;

    // Attaches depth (holding one reference on success); false (logged)
    // when the frame buffer is then incomplete.
    bool attachDepth(COpenGLFBODepthTexture* depth);
    [[nodiscard]] GLuint getFrameBuffer() const { return frameBuffer_; }

protected:
    ~COpenGLFBOTexture() override;

    RefHandle<COpenGLFBODepthTexture> depthTexture_;
    GLuint frameBuffer_ = 0;
};

class COpenGLFBODepthTexture : public COpenGLFBOTexture {
public:
    COpenGLFBODepthTexture(const Dimension2D& size, bool useStencil, COpenGLDriver* driver);

    void bindRenderTarget() override {}
    void unbindRenderTarget() override {}
    void forgetDriver() override;

    [[nodiscard]] GLuint getDepthName() const { return depthName_; }
    [[nodiscard]] GLuint getStencilName() const { return stencilName_; }
    [[nodiscard]] bool usesStencil() const { return useStencil_; }

protected:
    ~COpenGLFBODepthTexture() override;

private:
    void release();

    GLuint depthName_ = 0;
    GLuint stencilName_ = 0;
    bool useStencil_ = false;
};

// Logs why a frame buffer is incomplete; true when it is complete.
[[nodiscard]] bool checkFrameBufferStatus(COpenGLDriver* driver);

// Turns the rows of an image upside down in place: GL's rows run bottom
// first, an image's top first.
void flipImageRows(Image* image);

}  // namespace kyr
