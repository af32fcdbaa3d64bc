// The device's mouse cursor: visibility, position in the client area of the
// device window, and a cursor made from an image or a cursor file.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/window_handle.h"
#include "engine/video/image/image_geometry.h"

namespace kyr {

class Image;

class ICursorControl : public virtual RefCounted {
public:
    virtual void setVisible(bool visible) = 0;
    [[nodiscard]] virtual bool isVisible() const = 0;
    virtual void setPosition(const IntPoint& position) = 0;
    [[nodiscard]] virtual IntPoint getPosition() const = 0;
    // Reads where the cursor is now.
    virtual void update() = 0;
    [[nodiscard]] virtual array<IntPoint> getPositions() const = 0;
    [[nodiscard]] virtual array<IntPoint>& positionsArray() = 0;
    virtual void setCursorImage(Image* image, s32 hotSpotX, s32 hotSpotY) = 0;
    virtual void setCursorFile(const stringw&) {}

protected:
    ~ICursorControl() override = default;
};

class CCursorControl : public ICursorControl {
public:
    explicit CCursorControl(WindowHandle window);

    CCursorControl(const CCursorControl&) = delete;
    CCursorControl& operator=(const CCursorControl&) = delete;

    // Changes reach the system only when the value changes, so its display
    // counter is never driven more than one step.
    void setVisible(bool visible) override;
    [[nodiscard]] bool isVisible() const override { return visible_; }
    void setPosition(const IntPoint& position) override;
    [[nodiscard]] IntPoint getPosition() const override { return position_; }
    void update() override;
    [[nodiscard]] array<IntPoint> getPositions() const override { return positions_; }
    [[nodiscard]] array<IntPoint>& positionsArray() override { return positions_; }
    // An image with pixels becomes the window's cursor; without one the
    // standard arrow returns.
    void setCursorImage(Image* image, s32 hotSpotX, s32 hotSpotY) override;
    // A file that cannot be loaded gives the standard arrow.
    void setCursorFile(const stringw& path) override;

    [[nodiscard]] WindowHandle getWindow() const { return window_; }

protected:
    ~CCursorControl() override;

private:
    void storePosition(const IntPoint& position);
    // Makes a custom cursor (or, for kNoCursor, the standard arrow) the
    // current and the window class's cursor, and destroys the custom cursor
    // it replaces.
    void installCursor(CursorHandle custom);

    IntPoint position_;
    array<IntPoint> positions_;
    bool visible_ = true;
    WindowHandle window_;
    // The custom cursor this control made; it lives while it is in use.
    CursorHandle customCursor_ = kNoCursor;
};

}  // namespace kyr
