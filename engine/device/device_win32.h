// The windowed engine device: the window, the message pump, the window
// procedure that turns window messages into engine events, the display-mode
// list, full-screen switching, gamma, opening URLs, sleeping, and the
// creation of the video and audio drivers from the creation record.
#pragma once

#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/device/engine_device.h"
#include "engine/platform/win_messages.h"
#include "engine/platform/window_handle.h"
#include "engine/video/image/image_geometry.h"

#include <functional>

namespace kyr {

class Image;
class CFileSystem;

// Draws a software image into a window.
class IFramePresenter {
public:
    // window kNoWindow means the device's own; source null the whole image.
    virtual bool presentImage(Image* image, WindowHandle window, const IntRect* source) = 0;

protected:
    ~IFramePresenter() = default;
};

// Where the driver back ends plug in. A video factory gets the record and
// the file system and returns a driver (one reference for the caller) or
// null; a type without a factory cannot be made. The null video driver is
// built in.
struct Win32DriverFactories {
    static constexpr s32 kVideoTypes = 6;
    using VideoFactory = std::function<IGraphicsDriver*(const DeviceCreationRecord&, CFileSystem*)>;
    VideoFactory video[kVideoTypes];

    // An audio factory gets the device (its record's audio part, its file
    // system) and returns the driver with its name for the log.
    struct MadeAudioDriver {
        ComponentRef<IAudioDriver> driver;
        stringc name;
    };
    using AudioFactory = std::function<MadeAudioDriver(EngineDevice&)>;
    AudioFactory nullAudio;
    AudioFactory openAL;
};

[[nodiscard]] Win32DriverFactories& win32DriverFactories();

class CDeviceWin32 : public EngineDevice, public IFramePresenter {
public:
    explicit CDeviceWin32(const DeviceCreationRecord& record);

    [[nodiscard]] bool setCreationRecord(const DeviceCreationRecord& record) override;
    [[nodiscard]] bool setAudioParameters(const AudioParameters& audio) override;
    bool run() override;
    void closeDevice() override;
    void setCaption(const stringw& caption) override;
    [[nodiscard]] bool isFocused() override { return appActive_; }
    [[nodiscard]] bool isMinimized() override;
    void hideWindow() override;
    // Refuses a contrast of 2 or more and a gamma of 0 or less, which would
    // divide by zero or turn the ramp upside down.
    bool setGamma(f32 red, f32 green, f32 blue, f32 brightness, f32 contrast) override;
    bool getGamma(f32* red, f32* green, f32* blue, f32* brightness, f32* contrast) override;
    // Only http and https URLs, handed to the user's opener as they are.
    bool openURL(const stringc& url) override;
    bool presentImage(Image* image, WindowHandle window, const IntRect* source) override;

    void sleep(u32 ms, bool pauseClock);

    // The procedure of the device's window.
    LRESULT windowProc(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam);

    [[nodiscard]] WindowHandle getWindow() const { return window_; }
    [[nodiscard]] bool isWindowShown() const { return windowShown_; }
    [[nodiscard]] bool isClosed() const { return closed_; }
    [[nodiscard]] bool isResizePending() const { return resizePending_; }

    // The window style for a full-screen or windowed (resizable or fixed)
    // window.
    [[nodiscard]] static u32 windowStyleFor(bool fullscreen, bool resizable);
    // 256 entries.
    static void computeGammaRamp(u16* ramp, f32 gamma, f32 brightness, f32 contrast);
    [[nodiscard]] static f32 gammaFromRamp(const u16* ramp);
    // Mouse buttons held with the mouse captured, over every device window.
    [[nodiscard]] static s32 getCaptureCount();

protected:
    ~CDeviceWin32() override;

private:
    bool createWindow();
    bool createVideoDriver();
    bool createAudioDriver();
    bool switchToFullscreen(s32 width, s32 height, s32 bits);
    // Full screen at a size the display does not list: the smallest listed
    // mode of the same depth that holds it, else the desktop's mode, with
    // one warning; the record then says what the device got.
    void fitFullscreenMode();
    void handlePendingResize();
    void applyWindowStyle();
    void placeWindow();
    [[nodiscard]] RECT outerRect() const;
    void releaseVideoDriver();
    void releaseAudioDriver();

    WindowHandle window_ = kNoWindow;
    bool windowShown_ = false;
    bool appActive_ = false;
    bool resizePending_ = false;
    bool closed_ = false;
    // A second reference to the audio driver, for its listener side.
    ComponentRef<IAudioDriver> audioListener_;
};

// Makes a windowed device from the record and makes it the process's
// device; null (after closing it) when the video driver it asked for could
// not be made. Registered as the platform's device by registerWin32Device.
[[nodiscard]] EngineDevice* createDeviceWin32(const DeviceCreationRecord& record);
void registerWin32Device();

}  // namespace kyr
