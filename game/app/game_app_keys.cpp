// The application's keys: the developer code, Alt+Enter, and the developer
// keys (transparent screenshots, the white background, game speed, the
// objects configuration reload and the language switch).
#include "game/app/game_app.h"

#include "engine/core/file_system.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/image/image.h"

namespace game {

namespace {

// Virtual keys the application compares.
constexpr u32 kKeyEnter = 13;
constexpr u32 kKeyF3 = 114;
constexpr u32 kKeyDigit1 = '1';
constexpr u32 kKeyK = 'K';
constexpr u32 kKeyR = 'R';
constexpr u32 kKeyS = 'S';
// The typed code is compared over this many characters.
constexpr u32 kTypedCodeLength = 8;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
// Screenshot numbers tried before giving up.
constexpr s32 kMaxScreenshotNumber = 100000;

c8 asciiLower(c16 c) {
    if (c >= u'A' && c <= u'Z') return static_cast<c8>(c - u'A' + 'a');
    return c < 0x80 ? static_cast<c8>(c) : '?';
}

// A scene manager takes the event itself, else hands it to its tree.
void deliverDown(SceneManager* manager, CEvent* event) {
    if (manager && !manager->handleEvent(event)) (void)manager->routeToChildren(RouteMode::SelfThenChildren, event);
}

}  // namespace

void GGameApp::typeCodeCharacter(c16 character) {
    if (character == 0) return;
    const c8 typed[2] = {asciiLower(character), 0};
    typedCode_.append(typed);
    if (typedCode_.size() > kTypedCodeLength) typedCode_.erase(0, typedCode_.size() - kTypedCodeLength);
    if (typedCode_ == getDeveloperAccessCode()) {
        developerMode = true;
        typedCode_ = "";
    }
}

bool GGameApp::onKeyDown(CEventInputKeyDown* event) {
    if (!archiveMounted) typeCodeCharacter(event->character);
    // A release can be lost while the window is made again for the other
    // screen mode: a new Enter without Alt is a new press, the scenes' own.
    if (!event->alt && event->virtualKey == kKeyEnter) swallowEnterUp_ = false;
    if (event->alt && event->virtualKey == kKeyEnter) {
        setFullScreen(!creationRecord_.fullscreen);
        swallowEnterUp_ = true;
    }
    if (!developerMode) return false;
    const bool ctrlShift = event->control && event->shift;
    if (ctrlShift && event->virtualKey == kKeyS && device_ && device_->getVideoDriver()) {
        (void)takeTransparentScreenshot();
    }
    if (ctrlShift && event->virtualKey == kKeyK) {
        clearColor_ = clearColor_ == 0 ? kOpaqueWhite : 0;
        return false;
    }
    if (ctrlShift && event->virtualKey == kKeyR) {
        reloadObjectsConfiguration();
        return false;
    }
    if (event->shift && event->virtualKey >= kKeyDigit1 && event->virtualKey < kKeyDigit1 + 4 && device_) {
        device_->updateRepeat = event->virtualKey - kKeyDigit1 + 1;
    }
    return false;
}

bool GGameApp::onKeyUp(CEventInputKeyUp* event) {
    // Alt may be let go before Enter: the release is known by the key alone.
    if (event->virtualKey == kKeyEnter && swallowEnterUp_) {
        swallowEnterUp_ = false;
        return true;
    }
    if (!developerMode || event->virtualKey != kKeyF3) return false;
    switchLanguage();
    return true;
}

void GGameApp::switchLanguage() {
    languageIndex_ = (languageIndex_ + 1) % 2;
    CFileSystem* files = device_ ? device_->getFileSystem() : nullptr;
    CDictionary* dictionary = getServices().getDictionary();
    if (files && dictionary) {
        if (RefHandle<XmlReader> reader = files->createXmlReader(developerDictionaryPath(languageIndex_))) {
            (void)dictionary->load(reader.get());
        }
    }
    thousandsDelimiter = thousandsDelimiterFromDictionary();
    RefHandle<CEventSceneLanguageChanged> changed = makeRef<CEventSceneLanguageChanged>();
    deliverDown(uiScene_.get(), changed.get());
    deliverDown(worldScene_.get(), changed.get());
}

stringw GGameApp::takeTransparentScreenshot() {
    IGraphicsDriver* driver = device_ ? device_->getVideoDriver() : nullptr;
    CFileSystem* files = device_ ? device_->getFileSystem() : nullptr;
    if (!driver || !files || !content_) return stringw();
    RefHandle<CEventSystemFlowRender> render = makeRef<CEventSystemFlowRender>();
    clearColor_ = 0;
    (void)onRender(render.get());
    RefHandle<Image> onBlack = RefHandle<Image>::adopt(driver->takeScreenshot());
    clearColor_ = kOpaqueWhite;
    (void)onRender(render.get());
    RefHandle<Image> onWhite = RefHandle<Image>::adopt(driver->takeScreenshot());
    if (!onBlack || !onWhite) return stringw();

    // The drivers' pictures have no alpha channel: the result gets one, or
    // the transparency worked out below would be lost on the way to the file.
    RefHandle<Image> picture = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, onBlack.get());
    const Dimension2D& a = onBlack->getDimension();
    const Dimension2D& b = onWhite->getDimension();
    const u32 width = a.width < b.width ? a.width : b.width;
    const u32 height = a.height < b.height ? a.height : b.height;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 black = onBlack->getPixel(x, y).value;
            const u32 white = onWhite->getPixel(x, y).value;
            // What shows the background differs between the two: the more it
            // differs, the more transparent the pixel.
            s32 alpha = 255 + static_cast<s32>((black >> 16) & 0xFF) - static_cast<s32>((white >> 16) & 0xFF);
            alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
            picture->setPixel(x, y, color((static_cast<u32>(alpha) << 24) | (black & 0x00FFFFFFu)));
        }
    }

    const stringw folder = files->getUserDataFolder();
    stringw path;
    bool free = false;
    for (s32 n = 0; n < kMaxScreenshotNumber && !free; ++n) {
        path = folder;
        path.append(u"/screenshot");
        path.appendInt(n);
        path.append(u".png");
        free = !files->existFile(path, false);
    }
    if (!free || !content_->save(kContentImage, picture.get(), path, nullptr)) return stringw();
    return path;
}

}  // namespace game
