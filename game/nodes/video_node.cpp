// The video node: playback, the frame texture and its upload, the sound cue
// and its sync with the picture, subtitles, the driver events and the
// property exchange.
#include "game/nodes/video_node.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/file_path_resource.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/core/text_convert.h"
#include "engine/device/engine_device.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"
#include "game/base/game_names.h"
#include "game/base/text_lists.h"
#include "game/nodes/node_services.h"
#include "game/nodes/runtime_children.h"

#include <algorithm>

namespace game {

namespace {

// The path a file-path value names: its content key's name.
stringw pathOf(const RefHandle<CPropertyData>& value) {
    // A missing value or one of another property type gives an empty path. The type check also
    // makes the static_cast below it valid.
    if (!value || value->typeId() != kPropertyTypeFilePath) return stringw();
    const auto* data = static_cast<const CPropertyDataFilePath*>(value.get());
    if (const auto* path = dynamic_cast<const FilePathResource*>(data->getResource())) return path->getPath();
    // A resource that is no FilePathResource leaves the value's own text as the path.
    return value->toStringW();
}

bool isBlank(c16 c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string trimmed(const std::u16string& text) {
    // begin and end bound a half-open range. Text of blanks alone brings them together, and the
    // result is empty.
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and empty text gives one empty piece, so
// the result holds at least one element.
std::vector<std::u16string> splitAt(const std::u16string& text, c16 separator) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::u16string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

GVideoNode::GVideoNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    interval = kTimerInterval;
    categoryMask |= EventCategory::Device;
}

GVideoNode::~GVideoNode() {
    if (cue_) (void)cue_->stop(0);
    cue_ = nullptr;
    (void)decoder_.close();
    setTimerManager(nullptr);
}

// ---- Reflection ----

// Read and copied as stored. The file stays by hand (setting it opens the
// video), as do the reflected commands.
const SceneKeyList& GVideoNode::sceneKeys() {
    using N = GVideoNode;
    // The order matters: declareProperties registers these keys by index range (0 to 1, 1 to 2, 2
    // to 3) between the hand-written properties. A key inserted or moved here needs those ranges
    // changed too.
    static const SceneKeyList keys = {
        sceneKey<"Looped", &N::looped_, &N::setLooped>(),
        sceneKey<"PlaySound", &N::playSound_, &N::setPlaySound>(),
        sceneKey<"SubtitleTimes", &N::subtitleTimesText_, &N::setSubtitleTimesText>().alias("SubtitleTimesText"),
    };
    return keys;
}

void GVideoNode::declareProperties(PropertyTable& table) {
    using N = GVideoNode;
    addSceneKeyProperties(table, {sceneKeys(), 0, 1});
    addProperty<"Paused", &N::setPaused, &N::isPaused>(table);
    addProperty<"Play", &N::setPlay, &N::isPlaying>(table);
    addSceneKeyProperties(table, {sceneKeys(), 1, 2});
    table.add(
        "VideoFile",
        [](Reflected& object, const RefHandle<CPropertyData>& value) { static_cast<N&>(object).setVideoFile(value); },
        [](const Reflected& object) { return static_cast<const N&>(object).getVideoFileValue(); });
    addSceneKeyProperties(table, {sceneKeys(), 2, 3});
}

void GVideoNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    // Left out when no value is stored. readProperties then finds no index for it and keeps the
    // file the node already has.
    if (videoFileValue_) set.add("VideoFile", videoFileValue_);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GVideoNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    if (set.indexOf("VideoFile") >= 0) setVideoFile(set.get("VideoFile"));
    readSceneKeys(*this, sceneKeys(), set);
}

void GVideoNode::copyOwnFields(const GVideoNode& source) {
    // The copy makes its own picture sprite when it plays.
    dropRuntimeChildren(this);
    // The pointer does not own the sprite, so it is cleared along with the dropped child.
    // createVideoTextureWith makes a new sprite when it finds null.
    pictureSprite_ = nullptr;
    setVideoFile(source.videoFileValue_);
    copySceneKeys(*this, sceneKeys(), source);
    subtitles_ = source.subtitles_;
}

// ---- Events ----

const EventMap& GVideoNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        BaseNode::getEventMap(),
        {
            {EventId::DeviceVideoDriverDestroyed, &eventHandler<&GVideoNode::onVideoDriverDestroyed>},
            {EventId::DeviceVideoDriverCreated, &eventHandler<&GVideoNode::onVideoDriverCreated>},
        });
    return eventMap;
}

bool GVideoNode::onVideoDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    releaseFrameTexture();
    // The sprite has to let go of the texture as well, since it was handed the same one. The
    // decoder keeps running meanwhile, and uploadFrame returns early without a texture.
    if (pictureSprite_) pictureSprite_->setAtlasTexture(nullptr);
    return false;
}

bool GVideoNode::onVideoDriverCreated(CEventDeviceVideoDriverCreated* event) {
    IGraphicsDriver* driver = event && event->driver ? event->driver : nodeVideoDriver(this);
    (void)createVideoTextureWith(driver);
    // The new texture starts out black. The decoder still holds its last YUV frame, so converting
    // that again brings the picture back without waiting for the next frame.
    updateFrameImage();
    uploadFrame();
    return false;
}

// ---- Playback ----

void GVideoNode::setVideoFile(const RefHandle<CPropertyData>& value) {
    // Stored before the checks, so a null value clears the property while the current path and
    // playback stay as they are.
    videoFileValue_ = value;
    if (!value) return;
    const stringw path = pathOf(value);
    // Setting the same path again must not interrupt a running video.
    if (path == videoFile_) return;
    stop();
    videoFile_ = path;
    // cueName_ is derived from the path and changes with it; restartSound uses the two together to
    // find or make the cue.
    cueName_ = nameOf(path);
}

RefHandle<CPropertyData> GVideoNode::getVideoFileValue() const {
    if (videoFileValue_) return videoFileValue_;
    // With nothing stored, the caller still gets a file-path value, made for this node's content
    // owner, instead of null.
    return RefHandle<CPropertyData>::adopt(new CPropertyDataFilePath(contentOwner(getResourceKey())));
}

void GVideoNode::setPlay(bool play) {
    if (play) {
        (void)this->play(videoFile_);
    } else {
        stop();
    }
}

void GVideoNode::attachTimer() {
    // Without a timer manager in the scene nothing changes; collectRenderItems tries again on a
    // later draw.
    if (CTimerManager* timers = sceneTimerManager(this)) setTimerManager(timers);
}

bool GVideoNode::play(const stringw& path) {
    // Held: the path may be the node's own field.
    const stringw file = path;
    videoFile_ = file;
    cueName_ = nameOf(file);
    // open comes first because the texture takes its size from the headers the decoder has just
    // parsed. When either step fails, the sprite is emptied so that no earlier picture stays up.
    if (!decoder_.open(file) || !createVideoTexture()) {
        if (pictureSprite_) pictureSprite_->setAtlasTexture(nullptr);
        return false;
    }
    attachTimer();
    (void)restartSound();
    // Run after the texture is set, so that the node can take over the picture sprite's bounds.
    updateWorldTransform();
    // Parsed on each play, because showSubtitlesUntil removes the entries it has shown.
    parseSubtitleTimes();
    return true;
}

// The sprite and its texture are kept, so the last uploaded picture remains. Closing the decoder
// resets its frame number, after which copyFrame writes nothing.
void GVideoNode::stop() {
    if (cue_) (void)cue_->stop(0);
    cue_ = nullptr;
    (void)decoder_.close();
    setTimerManager(nullptr);
}

void GVideoNode::setPaused(bool paused) {
    // The flag also stops collectRenderItems from attaching the timer again while paused. Without
    // timer steps the decoder's clock stands still.
    paused_ = paused;
    if (paused) {
        setTimerManager(nullptr);
        if (cue_) (void)cue_->setPaused(true);
    } else {
        attachTimer();
        if (cue_) (void)cue_->setPaused(false);
    }
}

bool GVideoNode::restartSound() {
    if (cue_) (void)cue_->stop(0);
    cue_ = nullptr;
    EngineDevice* device = getDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    // False here means no more than silence: play ignores the result and the video runs by the
    // timer steps alone.
    if (!playSound_ || !sounds) return false;
    // The clip's sound is a cue of its own, made the first time the clip is
    // played; asked for before it exists, the manager would report it as
    // missing content.
    if (!sounds->getTemplate(cueName_)) {
        ContentLookup* content = contentOwner(getResourceKey());
        if (!content) return false;
        RefHandle<SoundCue> made = makeRef<SoundCue>(content, videoFile_, 0, cueName_);
        if (!sounds->addCue(made.get())) return false;
    }
    if (SoundCue* playing = sounds->playCue(cueName_, false, 0)) {
        cue_ = RefHandle<SoundCue>::share(playing);
        return true;
    }
    return false;
}

// ---- The sync step ----

bool GVideoNode::onTimer(u32 elapsedMs) { return syncVideoToSound(elapsedMs); }

bool GVideoNode::syncVideoToSound(u32 dt) {
    // Held for the whole step, because the state changes made for subtitles could otherwise
    // release the node while it is still in use.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    u32 step = dt;
    if (cue_) {
        const f32 s = cue_->getPlayPosition();
        // Both are in milliseconds. A positive d means the sound is ahead of the picture, a
        // negative one that the picture is ahead.
        const f32 d = s - decoder_.frameTime;
        // The picture follows the sound by changing its own step. With dt = 40, a sound far ahead
        // gives 80, while a picture ahead gives 20, 10 or 5, the smaller the further ahead it is.
        if (d > kSoundAheadFast) {
            step = dt * 2;
        } else if (s > kSoundStarted) {
            if (d < kVideoAheadMost) {
                step = dt >> 3;
            } else if (d < kVideoAheadMore) {
                step = dt >> 2;
            } else if (d < kVideoAheadSlight) {
                step = dt >> 1;
            }
        }
        const bool cuePaused = cue_->getPlayState() == SoundState::Paused;
        // Stretching the step may not be enough, so a sound too far ahead is paused until the
        // picture catches up. When neither test holds, the cue keeps its state.
        if (d > kPauseSoundAbove && !cuePaused) {
            (void)cue_->setPaused(true);
        } else if (d < kResumeSoundBelow && cuePaused) {
            (void)cue_->setPaused(false);
        }
    }
    const bool advanced = decoder_.advance(step);
    // Checked before the upload because advance also returns true on the step that runs out of
    // packets. A looped video restarts picture and sound together, so both count from zero again.
    if (decoder_.ended) {
        if (looped_ && decoder_.rewind()) (void)restartSound();
        return true;
    }
    // Counts the adjusted step, so the checks keep pace with the video's clock and not with the
    // timer's.
    subtitleClock_ += step;
    if (subtitleClock_ >= kSubtitleCheckMs) {
        subtitleClock_ = 0;
        const f32 t = decoder_.frameTime;
        // Converting a float outside the u32 range is undefined, so the time is limited first.
        // 4294967040 is the largest f32 below 2^32; negative times and NaN become 0.
        showSubtitlesUntil(t > 0.0f ? (t < 4294967040.0f ? static_cast<u32>(t) : 4294967040u) : 0u);
    }
    if (advanced) {
        updateFrameImage();
        uploadFrame();
    }
    return true;
}

// ---- Picture ----

void GVideoNode::getVideoSize(s32& width, s32& height) const {
    width = static_cast<s32>(decoder_.frameWidth);
    height = static_cast<s32>(decoder_.frameHeight);
}

void GVideoNode::releaseFrameTexture() {
    frameImage_ = nullptr;
    frameTexture_ = nullptr;
}

bool GVideoNode::createVideoTexture() { return createVideoTextureWith(nodeVideoDriver(this)); }

bool GVideoNode::createVideoTextureWith(IGraphicsDriver* driver) {
    releaseFrameTexture();
    // Made once and before the size checks, so the sprite exists even when this call fails. The
    // child list owns it, and the runtime-only mark lets dropRuntimeChildren find it.
    if (!pictureSprite_) {
        RefHandle<SpriteNode> sprite = makeRef<SpriteNode>(ResourceKey(), nullptr, sceneManager_);
        markRuntimeOnly(sprite.get());
        addChild(sprite.get());
        pictureSprite_ = sprite.get();
    }
    s32 width = 0, height = 0;
    getVideoSize(width, height);
    // The size is 0 x 0 until the decoder has accepted a file's headers.
    if (!driver || width <= 0 || height <= 0) return false;
    const Dimension2D size{static_cast<u32>(width), static_cast<u32>(height)};
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, size);
    if (!image->getData()) return false;
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver->createDeviceTexture(image.get()));
    if (!texture) return false;
    const Dimension2D textureSize = texture->getSize();
    if (textureSize.width == 0 || textureSize.height == 0) return false;
    // The driver may return a texture of another size than asked for. The image is then remade at
    // the texture's size, and the frame fills its top left part.
    if (textureSize != size) {
        image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, textureSize);
        if (!image->getData()) return false;
    }
    image->fill(color(0xFF000000u));
    RefHandle<ImageTexture> imageTexture = makeRef<ImageTexture>(ResourceKey(), stringw(), texture.get());
    // The sprite shows just the part the video covers: a 640 x 480 video in a 1024 x 512 texture
    // gives a region up to 0.625 across and 0.9375 down.
    const rect region(0.0f, 0.0f, static_cast<f32>(size.width) / static_cast<f32>(textureSize.width),
                      static_cast<f32>(size.height) / static_cast<f32>(textureSize.height));
    frameTexture_ = makeRef<AtlasTexture>(ResourceKey(), imageTexture.get(), region, vector2d(0.0f, 0.0f),
                                          vector2d(0.0f, 0.0f));
    // Both fields are set only after the last check, so a failed call leaves both null, as
    // releaseFrameTexture left them.
    frameImage_ = image;
    pictureSprite_->setAtlasTexture(frameTexture_.get());
    return true;
}

void GVideoNode::updateFrameImage() {
    if (frameImage_) decoder_.copyFrame(frameImage_.get());
}

void GVideoNode::uploadFrame() {
    if (!frameImage_ || !frameTexture_ || !frameTexture_->getImageTexture()) return;
    IDriverTexture* texture = frameTexture_->getImageTexture()->getDriverTexture();
    if (!texture) return;
    void* pixels = texture->lock(false);
    if (!pixels) return;
    const Dimension2D& size = texture->getSize();
    // The image was made at the texture's size, so this copy converts to the texture's color
    // format and pitch without resizing.
    frameImage_->copyToScaling(pixels, size.width, size.height, texture->getColorFormat(), texture->getPitch());
    texture->unlock();
}

// ---- Subtitles ----

void GVideoNode::parseSubtitleTimes() {
    subtitles_.clear();
    if (subtitleTimesText_.empty()) return;
    std::u16string text(subtitleTimesText_.c_str(), subtitleTimesText_.size());
    // Line ends count as separators too. A "\r\n" pair yields an empty piece, which has no ':' and
    // is skipped below.
    std::replace(text.begin(), text.end(), u'\r', u';');
    std::replace(text.begin(), text.end(), u'\n', u';');
    for (const std::u16string& piece : splitAt(text, u';')) {
        const std::vector<std::u16string> parts = splitAt(piece, u':');
        // A piece reads as time:state, such as "1500:Intro"; whatever follows a second ':' is
        // ignored.
        if (parts.size() < 2) continue;
        const std::u16string timeText = trimmed(parts[0]);
        const std::u16string stateText = trimmed(parts[1]);
        SubtitleEntry entry;
        entry.time = static_cast<u32>(parseIntW(timeText.c_str()));
        entry.state = nameOf(stringw(stateText.c_str()));
        subtitles_.push_back(entry);
    }
    if (subtitles_.size() >= 2) {
        // Latest first, so the next entry due is at the back and is removed without moving the
        // others.
        std::stable_sort(subtitles_.begin(), subtitles_.end(),
                         [](const SubtitleEntry& a, const SubtitleEntry& b) { return a.time > b.time; });
    }
}

void GVideoNode::showSubtitlesUntil(u32 ms) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Strictly later: an entry at 1000 is shown from 1001 on. With entries at 1000 and 2500, a
    // call with 2600 goes through both in that order, and the second stays.
    while (!subtitles_.empty() && ms > subtitles_[subtitles_.size() - 1].time) {
        const NameId state = subtitles_[subtitles_.size() - 1].state;
        // Removed before the states change, so that code reached from those changes cannot show
        // the same entry again.
        subtitles_.erase(subtitles_.size() - 1);
        setChildrenState(names::nodes::HideSubtitle(), nullptr, -1);
        setChildrenState(state, nullptr, -1);
    }
}

// ---- Drawing and transforms ----

void GVideoNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    // The picture sprite is the last child, so the base's walk draws it
    // after the other children.
    BaseNode::collectRenderItems(list);
    // Covers a node that had no scene timer when play ran. It also attaches after stop; the sync
    // step then finds the decoder ended and returns early.
    if (!getTimerManager() && !paused_) attachTimer();
}

void GVideoNode::updateWorldTransform() {
    BaseNode::updateWorldTransform();
    // The base has to update first. The comparison avoids setting bounds that have not changed.
    if (pictureSprite_ && !(pictureSprite_->getBounds() == bounds_)) setBounds(pictureSprite_->getBounds());
}

}  // namespace game
