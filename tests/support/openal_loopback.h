// The OpenAL driver on OpenAL Soft's loopback device, for the audio tests
// that hear what was played: the test renders the mix itself, step by step,
// instead of a sound card playing it in real time. Header only: it stands
// on the audio library, which only the programs that include it link.
#pragma once

#include "engine/audio/openal_driver.h"
#include "engine/audio/sound_manager.h"
#include "engine/core/engine_events.h"
#include "engine/core/file_system.h"

#include <AL/alext.h>

#include <string>
#include <vector>

namespace kyr::test {

// The mix is stereo float at this rate, rendered in steps of this length.
inline constexpr ALCint kLoopbackRate = 44100;
inline constexpr u32 kLoopbackStepMs = 30;
inline constexpr s32 kLoopbackStepFrames = kLoopbackRate * static_cast<s32>(kLoopbackStepMs) / 1000;

class OpenALLoopback {
public:
    // Opens the loopback device and the driver on it (`threadOption` as the
    // driver takes it); false, with the reason in `why`, when OpenAL has no
    // loopback device or no context on it.
    [[nodiscard]] bool open(u32 threadOption, std::string* why) {
        if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
            *why = "OpenAL has no loopback device (ALC_SOFT_loopback)";
            return false;
        }
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        ALCdevice* device = openLoopback ? openLoopback(nullptr) : nullptr;
        if (!device || !render_) {
            *why = "the OpenAL loopback device could not be opened";
            return false;
        }
        fileSystem_ = makeRef<CFileSystem>();
        loaders_ = makeRef<CSoundLoaderManager>();
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT, ALC_FREQUENCY, kLoopbackRate, 0};
        driver_ = COpenALAudioDriver::createOnDevice(device, attributes, threadOption, fileSystem_.get(),
                                                     loaders_.get());
        if (!driver_) {
            *why = "no OpenAL context on the loopback device";
            return false;
        }
        return true;
    }

    // Renders frames of the stereo mix and returns them interleaved.
    [[nodiscard]] std::vector<f32> render(s32 frames) {
        std::vector<f32> out(static_cast<size_t>(frames) * 2);
        render_(driver_->getALDevice(), out.data(), frames);
        return out;
    }

    // Runs the frame loop for ms: update events to the manager (when given)
    // and the driver, then one step of the mix; returns the steps' mix,
    // interleaved.
    std::vector<f32> play(u32 ms, SoundManager* manager = nullptr) {
        std::vector<f32> mix;
        RefHandle<CEventSystemFlowUpdate> update = makeRef<CEventSystemFlowUpdate>(kLoopbackStepMs);
        for (u32 t = 0; t < ms; t += kLoopbackStepMs) {
            if (manager) (void)manager->handleEvent(update.get());
            (void)driver_->handleEvent(update.get());
            const std::vector<f32> step = render(kLoopbackStepFrames);
            mix.insert(mix.end(), step.begin(), step.end());
        }
        return mix;
    }

    [[nodiscard]] const RefHandle<COpenALAudioDriver>& driver() const { return driver_; }
    [[nodiscard]] CFileSystem* fileSystem() const { return fileSystem_.get(); }

private:
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    RefHandle<CFileSystem> fileSystem_;
    RefHandle<CSoundLoaderManager> loaders_;
    RefHandle<COpenALAudioDriver> driver_;
};

}  // namespace kyr::test
