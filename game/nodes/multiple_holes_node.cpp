// The micro-tutorial overlay: the hole images, the overlay image and its
// driver texture, which holes are still needed, and the looks "Appear" and
// "Hide".
#include "game/nodes/multiple_holes_node.h"

#include "engine/core/logger.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/node_state.h"
#include "engine/scene/control_node.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/nodes/level_scene_view.h"
#include "game/nodes/node_numbers.h"
#include "game/nodes/node_services.h"

#include <cmath>

namespace game {

// The order matters twice: the first image sets the overlay's colour format, and on a tie
// registerHole prefers the earlier one.
const c16* const GMultipleHolesNode::kHoleImagePaths[kHoleImageCount] = {
    u"../common/MicroTutorial/Hole110x110.png",
    u"../common/MicroTutorial/Hole155x155.png",
    u"../common/MicroTutorial/Hole175x175.png",
    u"../common/MicroTutorial/Hole200x200.png",
};

namespace {

// The distance the search for the nearest hole image starts from.
constexpr f32 kNoImageDistance = 100000.0f;

// Overlay pixels alive in all overlays (the game makes them on the main
// thread only), and whether the budget's refusal was reported since the
// overlays were last all gone.
u64 gOverlayPixels = 0;
s32 gOverlayCount = 0;
bool gOverlayBudgetWarned = false;

f32 diagonal(f32 w, f32 h) { return std::sqrt(w * w + h * h); }

}  // namespace

GMultipleHolesNode::GMultipleHolesNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SpriteNode(key, parent, sceneManager) {
    // The texture may differ from the node's size by a fraction of a pixel, so it is stretched
    // over the Bounds.
    setImageStretchX(ImageStretch::Stretch);
    setImageStretchY(ImageStretch::Stretch);
    // Adds the device category to the event mask, to which the two driver events in the event map
    // belong.
    categoryMask |= EventCategory::Device;
}

GMultipleHolesNode::~GMultipleHolesNode() {
    // Besides dropping the textures, this gives the node's pixels back to the shared totals;
    // without it other overlays would be refused for memory no longer held.
    releaseOverlay();
    holeImages_.clear();
    holes_.clear();
}

const EventMap& GMultipleHolesNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        SpriteNode::getEventMap(),
        {
            {EventId::DeviceVideoDriverDestroyed, &eventHandler<&GMultipleHolesNode::onDriverDestroyed>},
            {EventId::DeviceVideoDriverCreated, &eventHandler<&GMultipleHolesNode::onDriverCreated>},
        });
    return eventMap;
}

void GMultipleHolesNode::copyOwnFields(const GMultipleHolesNode& source) {
    // A copy made after the load (the cached scene handed out as a clone)
    // can no longer resolve the images against the scene file's folder; it
    // takes the paths its source resolved.
    holeImagePaths_ = source.holeImagePaths_;
}

// ---- Loading ----

void GMultipleHolesNode::loadHoleImages() {
    holeImages_.clear();
    ContentLookup* content = contentOwner(resourceKey_);
    if (!content) return;
    // While the scene file is being read its folder is the content
    // directory: the paths are resolved once, then kept.
    if (holeImagePaths_.empty()) {
        for (const c16* path : kHoleImagePaths) holeImagePaths_.push_back(content->absolutePath(stringw(path)));
    }
    for (u32 i = 0; i < holeImagePaths_.size(); ++i) {
        RefHandle<Resource> loaded = content->get(kContentImage, holeImagePaths_[i], false);
        auto* image = dynamic_cast<Image*>(loaded.get());
        // A missing image is reported and skipped, and the others are still used. If it is the
        // first one, imageFormat_ keeps the value it had.
        if (!image) {
            getLogger()->write(u"Micro-tutorial hole image missing: " + holeImagePaths_[i], 2);
            continue;
        }
        if (i == 0) imageFormat_ = image->getColorFormat();
        holeImages_.push_back(RefHandle<Image>::share(image));
    }
}

void GMultipleHolesNode::registerHole(GHoleNode* hole) {
    // Without hole images no hole is registered, so updateOverlay finds nothing active and
    // releases the overlay.
    if (holeImages_.empty() || !hole) return;
    const vector3d& bounds = hole->getBounds();
    const f32 d = diagonal(bounds.X, bounds.Y);
    RefHandle<Image> chosen;
    f32 best = kNoImageDistance;
    for (const RefHandle<Image>& image : holeImages_) {
        // Holes and images are compared by diagonal. Given images as large as their file names
        // say, a 150x150 hole (212.1) is 7.1 from the 155 image, 35.4 from the 175 one and 56.6
        // from the 110 one, so it gets the 155 image.
        const f32 distance =
            std::fabs(diagonal(static_cast<f32>(image->getWidth()), static_cast<f32>(image->getHeight())) - d);
        if (distance < best) {
            best = distance;
            chosen = image;
        }
    }
    HoleEntry entry;
    entry.name = hole->getName();
    // The entry stores the hole's top left corner, found by taking the pivot off the position;
    // cutHole places the image's first pixel there.
    entry.x = truncToInt(hole->getPosition().X - hole->getPivotPoint().X);
    entry.y = truncToInt(hole->getPosition().Y - hole->getPivotPoint().Y);
    entry.width = truncToInt(bounds.X);
    entry.height = truncToInt(bounds.Y);
    entry.hole = hole;
    entry.image = chosen;
    holes_.push_back(entry);
    hole->setVisible(true);
}

void GMultipleHolesNode::afterLoad() {
    SpriteNode::afterLoad();
    // The order is fixed: registerHole chooses among the loaded images, and updateOverlay needs
    // both the holes and the overlay. Clearing the list first keeps a repeated load from
    // registering holes twice.
    loadHoleImages();
    holes_.clear();
    for (BaseNode* child : getChildren()) {
        if (!child->isKindOf(GameTypeId::HoleNode)) continue;
        // Each hole is cut into the overlay at every refresh.
        if (holes_.size() >= static_cast<u32>(limits::kMaxHints)) {
            getLogger()->writeString("Micro-tutorial overlay \"" + getName().str() + "\" has more than " +
                                         stringc(limits::kMaxHints) + " holes: the rest are not cut",
                                     2);
            break;
        }
        registerHole(static_cast<GHoleNode*>(child));
    }
    createOverlay();
    updateOverlay();
}

// ---- The overlay ----

u64 GMultipleHolesNode::overlayPixelsInUse() { return gOverlayPixels; }

void GMultipleHolesNode::releaseOverlay() {
    // Only a node that holds a charge lowers the count, so a repeated call leaves the totals
    // alone.
    if (chargedPixels_ > 0 && gOverlayCount > 0) --gOverlayCount;
    // The subtraction is capped because the total is unsigned and would wrap to a huge value below
    // zero, after which every new overlay would be refused.
    gOverlayPixels -= chargedPixels_ <= gOverlayPixels ? chargedPixels_ : gOverlayPixels;
    chargedPixels_ = 0;
    if (gOverlayPixels == 0) gOverlayBudgetWarned = false;
    overlayImage_ = nullptr;
    overlayTexture_ = nullptr;
    setAtlasTexture(nullptr);
}

void GMultipleHolesNode::useDriverTexture(IDriverTexture* texture) {
    RefHandle<ImageTexture> imageTexture = makeRef<ImageTexture>(ResourceKey(), stringw(u"MicroTutorialOverlay"), texture);
    // textureRectangle_ must be set by now. createOverlay works it out, and onDriverCreated reuses
    // the same one for the replacement texture.
    overlayTexture_ = makeRef<AtlasTexture>(ResourceKey(), imageTexture.get(), textureRectangle_, vector2d(0.0f, 0.0f),
                                            vector2d(0.0f, 0.0f));
    setAtlasTexture(overlayTexture_.get());
}

void GMultipleHolesNode::createOverlay() {
    // The node's former charge is returned first, so that remaking an overlay does not count it
    // twice against the budget.
    releaseOverlay();
    IGraphicsDriver* driver = nodeVideoDriver(this);
    if (!driver) return;
    // Bounds under a pixel (or not numbers) give no overlay; a side beyond
    // the limit would be an allocation of any size the file asks for.
    const f32 bx = bounds_.X, by = bounds_.Y;
    if (!(bx >= 1.0f) || !(by >= 1.0f)) return;
    if (bx > static_cast<f32>(kMaxOverlaySide) || by > static_cast<f32>(kMaxOverlaySide)) {
        getLogger()->writeString("Micro-tutorial overlay larger than " + stringc(static_cast<s32>(kMaxOverlaySide)) +
                                     " pixels a side: not made",
                                 2);
        return;
    }
    const Dimension2D requested{static_cast<u32>(bx), static_cast<u32>(by)};
    // Charged before anything is allocated, so a refused overlay costs no memory.
    if (!chargeOverlay(static_cast<u64>(requested.width) * requested.height)) return;
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), imageFormat_, requested);
    if (!image->getData()) return;
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver->createDeviceTexture(image.get()));
    if (!texture) return;
    const Dimension2D& actual = texture->getSize();
    if (actual.width == 0 || actual.height == 0) return;
    if (actual != requested) {
        // The driver rounded the size up: the larger image is what is held.
        releaseOverlay();
        // The charge is made again for the real size. If 1000x600 is rounded up to 1024x1024, the
        // node is charged 1048576 pixels in place of 600000, and the budget may refuse it now.
        if (!chargeOverlay(static_cast<u64>(actual.width) * actual.height)) return;
        image = makeRef<Image>(ResourceKey(), imageFormat_, actual);
        if (!image->getData()) return;
    }
    const Dimension2D& original = texture->getOriginalSize();
    // Limits drawing to the used part of a rounded-up texture: an original size of 1000x600 in
    // 1024x1024 gives about 0.977 by 0.586, so the padding is not stretched over the node.
    textureRectangle_ = rect(0.0f, 0.0f, static_cast<f32>(original.width) / static_cast<f32>(actual.width),
                             static_cast<f32>(original.height) / static_cast<f32>(actual.height));
    overlayImage_ = image;
    useDriverTexture(texture.get());
}

bool GMultipleHolesNode::chargeOverlay(u64 pixels) {
    if (pixels == 0) return false;
    // Both limits are tested before either total changes, so a refusal leaves them as they were.
    // The warning is given once, until releaseOverlay brings the pixel total back to zero.
    if (gOverlayPixels + pixels > limits::kMaxOverlayPixels || gOverlayCount >= limits::kMaxOverlays) {
        if (!gOverlayBudgetWarned) {
            gOverlayBudgetWarned = true;
            getLogger()->writeString("Micro-tutorial overlays would pass the budget of " +
                                         stringc(static_cast<s32>(limits::kMaxOverlayPixels)) +
                                         " pixels or " + stringc(limits::kMaxOverlays) + " overlays: overlay \"" + getName().str() + "\" and any more are not made",
                                     2);
        }
        return false;
    }
    gOverlayPixels += pixels;
    chargedPixels_ += pixels;
    ++gOverlayCount;
    return true;
}

void GMultipleHolesNode::cutHole(const HoleEntry& entry, u32 threshold) {
    const Image* hole = entry.image.get();
    if (!hole) return;
    // Signed 64-bit values let a hole start left of or above the overlay and keep the sums from
    // overflowing; pixels outside are skipped one by one.
    const s64 overlayW = overlayImage_->getWidth(), overlayH = overlayImage_->getHeight();
    for (u32 y = 0; y < hole->getHeight(); ++y) {
        const s64 oy = static_cast<s64>(entry.y) + y;
        if (oy < 0 || oy >= overlayH) continue;
        for (u32 x = 0; x < hole->getWidth(); ++x) {
            const s64 ox = static_cast<s64>(entry.x) + x;
            if (ox < 0 || ox >= overlayW) continue;
            const color pixel = hole->getPixel(x, y);
            // More opaque pixels of the hole image leave the overlay untouched. The image is not
            // scaled to the hole, so it is cut at its own size.
            if (pixel.getAlpha() > threshold) continue;
            const color under = overlayImage_->getPixel(static_cast<u32>(ox), static_cast<u32>(oy));
            color cut = pixel;
            // The alphas are multiplied, so overlapping holes only get clearer: for a pixel alpha
            // of 64 that passes the threshold, 200 becomes 50, and a second such cut makes it 12.
            // The colour is the hole image's own.
            cut = color(under.getAlpha() * pixel.getAlpha() / 256, pixel.getRed(), pixel.getGreen(), pixel.getBlue());
            overlayImage_->setPixel(static_cast<u32>(ox), static_cast<u32>(oy), cut);
        }
    }
}

void GMultipleHolesNode::updateOverlay() {
    if (!overlayImage_) return;
    // A 4-bit alpha has only 16 levels, so that format has its own threshold.
    const u32 threshold = imageFormat_ == ColorFormat::A4R4G4B4 ? kHoleAlphaThreshold4Bit : kHoleAlphaThreshold;
    // Each refresh starts from an unbroken dark image. Cuts multiply what is already there, so
    // without the fill they would build up and finished holes would stay open.
    overlayImage_->fill(color(static_cast<u32>(overlayAlpha_), 0, 0, 0));
    bool anyActive = false;
    for (const HoleEntry& entry : holes_) {
        GHoleNode* hole = entry.hole.get();
        // The hole node may be gone while its entry remains; such an entry is passed over.
        if (!hole) continue;
        if (!isHoleActive(*hole)) {
            hole->setVisible(false);
            continue;
        }
        hole->setVisible(true);
        anyActive = true;
        cutHole(entry, threshold);
    }
    // With nothing left to point at, the overlay and its charge are given up. Later calls return
    // at the first line until createOverlay makes a new one, and appear hides the node.
    if (!anyActive) {
        releaseOverlay();
        return;
    }
    IDriverTexture* texture = overlayTexture_ && overlayTexture_->getImageTexture()
                                  ? overlayTexture_->getImageTexture()->getDriverTexture()
                                  : nullptr;
    // Between a driver's destruction and its replacement there is no texture. The image has been
    // cut all the same, and onDriverCreated uploads it later.
    if (!texture) return;
    void* pixels = texture->lock(false);
    if (!pixels) return;
    const Dimension2D& size = texture->getSize();
    // Driver textures can have their own pixel format and row pitch, so the copy is told both.
    overlayImage_->copyToScaling(pixels, size.width, size.height, texture->getColorFormat(), texture->getPitch());
    texture->unlock();
}

void GMultipleHolesNode::appear() {
    if (!overlayImage_ || !overlayTexture_) {
        setVisible(false);
        return;
    }
    const NodeState* current = getCurrentState();
    // Calling this again while the state is current does not restart it.
    if (current && current->getNameId() == names::nodes::Appear()) return;
    setState(names::nodes::Appear(), nullptr, NameId());
}

void GMultipleHolesNode::hide() {
    const NodeState* current = getCurrentState();
    if (current && current->getNameId() == names::nodes::Hide()) return;
    setState(names::nodes::Hide(), nullptr, NameId());
}

// ---- Which holes are needed ----

bool GMultipleHolesNode::isObjectOpen(NameId group, NameId object) const {
    for (BaseNode* location : level_->getOnRoadLocations()) {
        // The first location that matches both name and group decides; later ones of the same name
        // are not looked at. An empty group matches any parent.
        if (!location || location->getName() != object) continue;
        BaseNode* parent = location->getParent();
        if (!parent || !(group.empty() || parent->getName() == group)) continue;
        // A location that is not a control has no enabled flag and counts as enabled.
        const bool enabled =
            !location->isKindOf(NodeTypeId::Control) || static_cast<const ControlNode*>(location)->isEnabled();
        return enabled && level_->getBuildingState(location) != kBuildingStateCompleted;
    }
    return false;
}

bool GMultipleHolesNode::isHistoryOpen(const GHoleNode& hole) const {
    const array<s32>& actions = hole.getActions();
    if (actions.empty()) return false;
    // A copy, because matched records are removed from it so that each one answers for a single
    // action. If action 5 is asked for twice and the history holds it once for this place, the
    // second search fails and the hole is still open.
    array<HistoryRecord> history = level_->getHistory();
    const NameId place(hole.getBuildingName());
    for (s32 action : actions) {
        bool found = false;
        for (u32 i = 0; i < history.size(); ++i) {
            if (history[i].action == action && history[i].placeName == place) {
                history.erase(i);
                found = true;
                break;
            }
        }
        if (!found) return true;
    }
    return false;
}

bool GMultipleHolesNode::isHoleActive(const GHoleNode& hole) const {
    // Until a level is set all holes count as active, so an overlay loaded before that is cut in
    // full. The helpers below use level_ without testing it.
    if (!level_) return true;
    for (auto it = hole.getObjectsByGroup().getIterator(); !it.atEnd(); ++it) {
        for (NameId object : it->value) {
            if (isObjectOpen(it->key, object)) return true;
        }
    }
    // One open object is enough to keep the hole; the history is asked only when none is. With a
    // level set, a hole with neither objects nor actions is inactive.
    return isHistoryOpen(hole);
}

// ---- The driver going and coming ----

bool GMultipleHolesNode::onDriverDestroyed(CEventDeviceVideoDriverDestroyed*) {
    // Only the driver's side is dropped. overlayImage_, textureRectangle_ and the budget charge
    // stay, so that onDriverCreated can rebuild the texture without charging again.
    overlayTexture_ = nullptr;
    setAtlasTexture(nullptr);
    return false;
}

bool GMultipleHolesNode::onDriverCreated(CEventDeviceVideoDriverCreated* event) {
    IGraphicsDriver* driver = event && event->driver ? event->driver : nodeVideoDriver(this);
    // No image means the overlay was never made or has been released, so a new driver does not
    // bring it back.
    if (!overlayImage_ || !driver) return false;
    RefHandle<IDriverTexture> texture =
        RefHandle<IDriverTexture>::adopt(driver->createDeviceTexture(overlayImage_.get()));
    if (!texture) return false;
    useDriverTexture(texture.get());
    // Holes may have been finished while there was no driver, so the image is cut afresh and
    // uploaded, or released if no hole is active any more.
    updateOverlay();
    return false;
}

}  // namespace game
