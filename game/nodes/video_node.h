// A video in the scene graph: an Ogg Theora file decoded into a frame
// texture that a runtime-only sprite child shows, the file's own sound
// played through a sound cue and kept in step with the picture on a 30 ms
// timer of the scene, and subtitle states entered on the descendants at
// given times.
#pragma once

#include "engine/audio/sound_cue.h"
#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/property_data.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_class.h"
#include "engine/video/image/image.h"
#include "game/base/game_ids.h"
#include "game/nodes/theora_video_decoder.h"

namespace game {

using namespace ::kyr;

// A subtitle switch: at time ms the state is entered.
struct SubtitleEntry {
    u32 time = 0;
    NameId state;
};

class GVideoNode : public BaseNode, public TimerClient {
    KYR_NODE_CLASS(GVideoNode, BaseNode, GameTypeId::VideoNode, "GVideoNode")
    KYR_EVENT_MAP(GVideoNode, BaseNode)

public:
    static constexpr u32 kTimerInterval = 30;
    // The subtitle list is looked at after this much stepped time.
    static constexpr u32 kSubtitleCheckMs = 300;
    // Sync thresholds, ms of the sound's lead over the picture.
    static constexpr f32 kSoundAheadFast = 50.0f;       // video at twice the rate above it
    static constexpr f32 kVideoAheadSlight = -50.0f;    // half rate below it
    static constexpr f32 kVideoAheadMore = -200.0f;     // a quarter below it
    static constexpr f32 kVideoAheadMost = -600.0f;     // an eighth below it
    static constexpr f32 kSoundStarted = 0.1f;          // the sound has begun past this
    static constexpr f32 kPauseSoundAbove = 1500.0f;    // the sound waits above this lead
    static constexpr f32 kResumeSoundBelow = 300.0f;    // and plays again below this

    GVideoNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    void collectRenderItems(array<RenderItem>& list) override;
    // The node takes the picture sprite's size.
    void updateWorldTransform() override;

    // ---- Playback ----
    // Keeps the value; another path stops playback (and starts nothing).
    void setVideoFile(const RefHandle<CPropertyData>& value);
    // The value last set; an empty path (not null) while none is, as other
    // file-path properties read back.
    [[nodiscard]] RefHandle<CPropertyData> getVideoFileValue() const;
    void setPlay(bool play);
    // Opens the file, makes the frame texture, starts the timer and the
    // sound; false (and no picture) when the file or the texture fails.
    bool play(const stringw& path);
    void stop();
    void setLooped(bool looped) { looped_ = looped; }
    [[nodiscard]] bool getLooped() const { return looped_; }
    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const { return paused_; }
    void setPlaySound(bool playSound) { playSound_ = playSound; }
    [[nodiscard]] bool getPlaySound() const { return playSound_; }
    // The decoder has not ended.
    [[nodiscard]] bool isPlaying() const { return !decoder_.ended; }
    void setSubtitleTimesText(const stringw& text) { subtitleTimesText_ = text; }
    [[nodiscard]] const stringw& getSubtitleTimesText() const { return subtitleTimesText_; }

    // ---- Picture ----
    // The decoder's frame width and height.
    virtual void getVideoSize(s32& width, s32& height) const;
    virtual bool createVideoTexture();
    virtual void updateFrameImage();
    virtual void showSubtitlesUntil(u32 ms);

    // One sync step (the timer callback); always true.
    bool onTimer(u32 elapsedMs) override;
    bool syncVideoToSound(u32 elapsedMs);

    virtual bool onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed* event);
    virtual bool onVideoDriverCreated(CEventDeviceVideoDriverCreated* event);

    // ---- What tests and the video scene read ----
    [[nodiscard]] const TheoraVideoDecoder& decoder() const { return decoder_; }
    [[nodiscard]] const stringw& videoFile() const { return videoFile_; }
    [[nodiscard]] NameId cueName() const { return cueName_; }
    [[nodiscard]] SoundCue* cue() const { return cue_.get(); }
    [[nodiscard]] SpriteNode* pictureSprite() const { return pictureSprite_; }
    [[nodiscard]] Image* frameImage() const { return frameImage_.get(); }
    [[nodiscard]] AtlasTexture* frameTexture() const { return frameTexture_.get(); }
    [[nodiscard]] const array<SubtitleEntry>& subtitles() const { return subtitles_; }

protected:
    ~GVideoNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GVideoNode& source);

private:
    bool restartSound();
    void parseSubtitleTimes();
    void uploadFrame();
    void releaseFrameTexture();
    bool createVideoTextureWith(IGraphicsDriver* driver);
    void attachTimer();

    RefHandle<Image> frameImage_;
    RefHandle<AtlasTexture> frameTexture_;
    SpriteNode* pictureSprite_ = nullptr;  // a child; the child list holds it
    bool looped_ = false;
    bool paused_ = false;
    bool playSound_ = false;
    stringw videoFile_;
    RefHandle<CPropertyData> videoFileValue_;
    TheoraVideoDecoder decoder_;
    NameId cueName_;
    RefHandle<SoundCue> cue_;
    u32 subtitleClock_ = 0;
    array<SubtitleEntry> subtitles_;
    stringw subtitleTimesText_;
};

}  // namespace game
