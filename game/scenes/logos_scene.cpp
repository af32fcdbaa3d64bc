// The logos scene: start-up's last steps, the logo sequence and its skipping.
#include "game/scenes/logos_scene.h"

#include "engine/core/file_system.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_texture.h"
#include "game/base/game_globals.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/game_services.h"
#include "game/config/logos_config.h"
#include "game/nodes/rectangle_node.h"

namespace game {

namespace {

constexpr u32 kKeyEscape = 27;
// The interface a stretched logo fills.
constexpr f32 kDesignWidth = 1024.0f;
constexpr f32 kDesignHeight = 768.0f;
// How long the last logo takes to fade out.
constexpr s32 kFadeOutMs = 1000;
// The ground after the last logo: white, fully transparent.
constexpr u32 kClearGround = 0x00FFFFFFu;

// Null until setLogosNodeRegistration is called; the scene then starts without registering
// anything.
void (*gRegisterNodeClasses)() = nullptr;

}  // namespace

// Has to be called before the navigation to the logos scene starts, because the function is run at
// that moment. A later call replaces the earlier function.
void setLogosNodeRegistration(void (*registerClasses)()) { gRegisterNodeClasses = registerClasses; }

// A stretched logo of 512 by 256 has scales of 2 and 3; the smaller gives a size of 1024 by 512 at
// position (0, 128). An unstretched logo of 200 by 100 in a slot of 800 by 600 lands at (300,
// 250). A stretched logo without a width or height takes the second branch, which avoids dividing
// by zero.
LogoPlacement placeLogo(bool stretched, f32 width, f32 height, const vector3d& slotBounds) {
    LogoPlacement placement;
    if (stretched && width > 0.0f && height > 0.0f) {
        // The smaller of the two scales keeps the whole logo on screen.
        const f32 byWidth = kDesignWidth / width;
        const f32 byHeight = kDesignHeight / height;
        const f32 s = byWidth < byHeight ? byWidth : byHeight;
        placement.size = vector2d(width * s, height * s);
        placement.position = vector2d((kDesignWidth - width * s) * 0.5f, (kDesignHeight - height * s) * 0.5f);
        placement.stretchMode = ImageStretch::Stretch;
    } else {
        // A logo larger than its slot gets a negative position and hangs over equally on both
        // sides. The size is not set here, as the node is to fit itself to the image.
        placement.position = vector2d((slotBounds.X - width) * 0.5f, (slotBounds.Y - height) * 0.5f);
        placement.stretchMode = ImageStretch::FitNodeToImage;
    }
    return placement;
}

GLogosScene::GLogosScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {}

void GLogosScene::afterLoad() {
    GBaseSceneNode::afterLoad();
    const NameId scene = names::Scene();
    (void)bindNodes(this, {
                              {logo1_, {scene, names::Logo1()}, NodeNeed::Required},
                              {logo2_, {scene, names::Logo2()}, NodeNeed::Required},
                              {logo1Bg_, {scene, names::Logo1(), names::Bg()}, NodeNeed::Required},
                              {logo2Bg_, {scene, names::Logo2(), names::Bg()}, NodeNeed::Required},
                              {logo1Sprite_, {scene, names::Logo1(), names::Logo()}, NodeNeed::Required},
                              {logo2Sprite_, {scene, names::Logo2(), names::Logo()}, NodeNeed::Required},
                          });
    // The flag belongs to the device, and this scene does not set it back when the logos are over.
    if (EngineDevice* device = getDevice()) device->runWhenInactive = true;
}

// Returns true for navigation to other scenes as well; only the preparation depends on the target.
// The classes are registered before the dictionary is loaded.
bool GLogosScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    (void)GBaseSceneNode::onNavigationStarted(event);
    if (event->to == this) {
        if (gRegisterNodeClasses) gRegisterNodeClasses();
        loadDictionaryAndTitle();
    }
    return true;
}

// The first logo waits for the end of the navigation, so its time does not run during the change
// of scenes. With no logos configured, this call starts the closing fade at once.
bool GLogosScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    (void)GBaseSceneNode::onNavigationFinished(event);
    if (event->to == this) (void)showNextLogo();
    return true;
}

void GLogosScene::loadDictionaryAndTitle() {
    EngineDevice* device = getDevice();
    CDictionary* dictionary = getServices().getDictionary();
    if (!device || !dictionary) return;
    if (CFileSystem* files = device->getFileSystem()) {
        if (RefHandle<XmlReader> reader = files->createXmlReader(stringw(u"strings/Dictionary.xml"))) {
            (void)dictionary->load(reader.get());
        }
    }
    stringw title = dictionary->lookup("TitleName");
    // Covers a dictionary that could not be opened as well as one without this entry.
    if (title.empty()) title = kTitleName;
    device->getSettings()->setStringW("TitleCaption", title);
    device->setCaption(title);
    // Has to come after the load, since the delimiter is taken from the dictionary.
    thousandsDelimiter = thousandsDelimiterFromDictionary();
}

// Does not change the picture itself: it sets the time left to 0, and the next tick takes it below
// zero and moves on. Clearing the flag makes further clicks before that tick harmless. The result
// is true even for a logo that cannot be skipped, so the input counts as handled.
bool GLogosScene::skipLogo() {
    if (logoSkippable_) {
        logoTimeLeft_ = 0;
        logoSkippable_ = false;
    }
    return true;
}

bool GLogosScene::onKeyUp(CEventInputKeyUp* event) {
    if (event->virtualKey != kKeyEscape) return false;
    return skipLogo();
}

// A left press is caught before the base class can pass it on, so the child nodes do not see it.
bool GLogosScene::routeToChildren(u32 mode, CEvent* event) {
    if (event->isKindOf(EventId::InputMouseLeftDown)) return skipLogo();
    return GBaseSceneNode::routeToChildren(mode, event);
}

bool GLogosScene::onTimer(u32 elapsedMs) {
    (void)GBaseSceneNode::onTimer(elapsedMs);
    logoTimeLeft_ = limits::subAmount(logoTimeLeft_, limits::saturate(elapsedMs));
    // A time of exactly 0 still holds the logo: 2000 ms in ticks of 16 ms reach 0 on tick 125, and
    // tick 126 moves on.
    if (logoTimeLeft_ >= 0) return true;
    GLogosConfig* config = theApp() ? theApp()->logosConfig() : nullptr;
    // An empty list alone is not enough, because it is already empty while the last logo is
    // showing. finished_ is set when that logo starts to fade, so the menu follows only after the
    // fade's time has run out.
    if ((!config || config->logos.empty()) && finished_) {
        (void)goToLoadingScene(LoadingMode::MainMenu, stringw(), false);
        return false;
    }
    (void)showNextLogo();
    return true;
}

// Hands the second slot's picture, placement and ground colour to the first, so it must run before
// the second slot takes its next logo. The first sprite keeps its own Z, and with it its depth. If
// a needed node is missing, nothing is copied.
void GLogosScene::moveLogoToFirstSlot() {
    SpriteNode* first = logo1Sprite_.get();
    SpriteNode* second = logo2Sprite_.get();
    if (!first || !logo1_ || !logo1Bg_ || !second) return;
    logo1_->setState(names::Swap(), nullptr, NameId());
    first->setAtlasTexture(second->getAtlasTexture());
    first->setPosition(vector3d(second->getPosition().X, second->getPosition().Y, first->getPosition().Z));
    first->setImageStretchX(second->getImageStretchX());
    first->setImageStretchY(second->getImageStretchY());
    first->setBounds(second->getBounds());
    if (logo2Bg_) logo1Bg_->setFillColor(logo2Bg_->getFillColor());
}

bool GLogosScene::showNextLogo() {
    GameServices* app = theApp();
    GLogosConfig* config = app ? app->logosConfig() : nullptr;
    if (config && !config->logos.empty()) {
        // Copied because the erase below removes the element. Taking entries out of the shared
        // configuration is what moves the sequence on, so a logo is shown once.
        const LogoEntry entry = config->logos[0];
        config->logos.erase(0);
        RefHandle<Resource> loaded;
        if (CContentManager* content = app->content()) {
            loaded = content->get(kContentAtlasTexture, stringw(entry.image.c_str()), true);
        }
        // The content type is checked before the cast; a failed load or another kind of resource
        // gives a null picture.
        AtlasTexture* picture = loaded && loaded->contentType() == kContentAtlasTexture
                                    ? static_cast<AtlasTexture*>(loaded.get())
                                    : nullptr;
        IDriverTexture* texture =
            picture && picture->getImageTexture() ? picture->getImageTexture()->getDriverTexture() : nullptr;
        LogoPlacement placement;
        if (texture && logo1_) {
            const Dimension2D& size = texture->getOriginalSize();
            placement = placeLogo(entry.stretched, static_cast<f32>(size.width), static_cast<f32>(size.height),
                                  logo1_->getBounds());
        }
        // A logo whose picture did not load gets no time, so the next tick that takes time off
        // goes on to the following one.
        logoTimeLeft_ = picture ? entry.timeMs : 0;
        logoSkippable_ = entry.skippable;
        if (SpriteNode* second = logo2Sprite_.get(); second && logo2Bg_) {
            moveLogoToFirstSlot();
            // Asks for the old picture, so it has to stand before setAtlasTexture. With nothing in
            // the slot yet, as for the first logo, the other state is used.
            if (logo2_) logo2_->setState(second->getAtlasTexture() ? names::Swap() : names::Swap0(), nullptr, NameId());
            second->setAtlasTexture(picture);
            second->setPosition(vector3d(placement.position.X, placement.position.Y, second->getPosition().Z));
            second->setImageStretchX(placement.stretchMode);
            second->setImageStretchY(placement.stretchMode);
            second->setBounds(vector3d(placement.size.X, placement.size.Y, 0.0f));
            logo2Bg_->setFillColor(color(entry.bgColor));
        }
        return true;
    }
    // No logos are left: the last one moves to the first slot, and the second is emptied over a
    // transparent ground.
    if (SpriteNode* second = logo2Sprite_.get(); second && logo2Bg_) {
        moveLogoToFirstSlot();
        second->setAtlasTexture(nullptr);
        logo2Bg_->setFillColor(color(kClearGround));
    }
    finished_ = true;
    logoTimeLeft_ = kFadeOutMs;
    return false;
}

}  // namespace game
