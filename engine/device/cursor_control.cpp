// The cursor control over the platform layer's cursor.
#include "engine/device/cursor_control.h"

#include "engine/video/image/image.h"

namespace kyr {

CCursorControl::CCursorControl(WindowHandle window) : window_(window) {}

CCursorControl::~CCursorControl() {
    if (customCursor_ != kNoCursor) {
        // The window may outlive this control: it must not keep a cursor that
        // is about to be destroyed.
        const CursorHandle arrow = LoadCursorW(0, IDC_ARROW);
        // The arrow is put back only where this control's cursor is still in use, so a cursor set
        // by someone else stays.
        if (platform::getClassCursor(window_) == customCursor_) (void)SetClassLongPtrW(window_, GCL_HCURSOR, arrow);
        if (platform::getCurrentCursor() == customCursor_) (void)SetCursor(arrow);
        (void)DestroyCursor(customCursor_);
    }
}

void CCursorControl::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    (void)ShowCursor(visible);
    // The real position is read first, so that setPosition puts the pointer back where it is.
    // Without this it would jump to the last stored place.
    update();
    setPosition(position_);
}

void CCursorControl::setPosition(const IntPoint& position) {
    POINT point{position.x, position.y};
    (void)ClientToScreen(window_, &point);
    (void)SetCursorPos(point.x, point.y);
    storePosition(position);
}

void CCursorControl::update() {
    POINT point;
    // When the position cannot be read, the stored one stays as it was.
    if (!GetCursorPos(&point)) return;
    (void)ScreenToClient(window_, &point);
    storePosition({point.x, point.y});
}

void CCursorControl::storePosition(const IntPoint& position) {
    position_ = position;
    // The array is cut back to one entry on each store, which keeps it in step with position_.
    positions_.clear();
    positions_.push_back(position);
}

void CCursorControl::installCursor(CursorHandle custom) {
    const CursorHandle cursor = custom != kNoCursor ? custom : LoadCursorW(0, IDC_ARROW);
    (void)SetCursor(cursor);
    (void)SetClassLongPtrW(window_, GCL_HCURSOR, cursor);
    // The replaced custom cursor is no longer in use anywhere.
    if (customCursor_ != kNoCursor && customCursor_ != cursor) (void)DestroyCursor(customCursor_);
    // Holds kNoCursor while the arrow is in use, so the shared system arrow is never destroyed as
    // if it were a custom cursor.
    customCursor_ = custom;
}

void CCursorControl::setCursorImage(Image* image, s32 hotSpotX, s32 hotSpotY) {
    // Stays kNoCursor for a null image, one without pixels or a failed bitmap, and installCursor
    // then falls back to the arrow.
    CursorHandle cursor = kNoCursor;
    if (image && image->getData()) {
        const Dimension2D& size = image->getDimension();
        const BitmapHandle bitmap = CreateBitmap(static_cast<s32>(size.width), static_cast<s32>(size.height), 1,
                                                 image->getBitsPerPixel(), image->getData());
        if (bitmap) {
            ICONINFO info;
            // False asks for a cursor rather than an icon, which is what makes the hot spot count.
            info.fIcon = false;
            info.xHotspot = static_cast<u32>(hotSpotX);
            info.yHotspot = static_cast<u32>(hotSpotY);
            info.hbmMask = bitmap;
            info.hbmColor = bitmap;
            // CreateIconIndirect copies the bitmap, so ours can be deleted right afterwards.
            cursor = CreateIconIndirect(&info);
            (void)DeleteObject(bitmap);
        }
    }
    installCursor(cursor);
    update();
}

void CCursorControl::setCursorFile(const stringw& path) {
    // With a width and height of 0 and no default-size flag, the cursor keeps the size stored in
    // the file.
    const CursorHandle cursor = LoadImageW(0, path.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE);
    installCursor(cursor);
}

}  // namespace kyr
