// The cursor control: visibility changes reach the system once, positions
// convert between the window's client area and the screen, and cursors made
// from images or files replace each other without leaking.
#include "engine/device/cursor_control.h"
#include "engine/platform/cursor_services.h"
#include "engine/video/image/image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

// Drives the cursor control and checks the result in the platform layer, which keeps the display
// count, the pointer position and the class and current cursors. That state is global to the
// process, so the fixture resets it before and after each test and gives the window a known client
// origin. The image and file tests follow cursor handles through replacement to see that old ones
// are destroyed and the shared arrow comes back.
constexpr WindowHandle kWindow = 3;

class CursorControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetCursorState();
        platform::setWindowClientOrigin(kWindow, 100, 50);
    }
    void TearDown() override {
        // Released before the reset, so the control's destructor still works on the state it used.
        // Left to the fixture's own destruction, it would run afterwards.
        cursor = nullptr;
        platform::resetCursorState();
    }

    // Built with the fixture, which googletest does before it calls SetUp, so the control already
    // exists when the state is reset and the origin set.
    RefHandle<CCursorControl> cursor = makeRef<CCursorControl>(kWindow);
};

TEST_F(CursorControlTest, VisibilityReachesTheSystemOnlyWhenItChanges) {
    struct Step {
        bool visible;
        s32 displayCount;
    };
    // The system counts show and hide calls instead of keeping a flag. If the second hide got
    // through, the count would be -2 and one show would no longer bring the cursor back.
    const Step steps[] = {{true, 0}, {true, 0}, {false, -1}, {false, -1}, {true, 0}, {true, 0}};
    for (const Step& step : steps) {
        cursor->setVisible(step.visible);
        EXPECT_EQ(cursor->isVisible(), step.visible);
        EXPECT_EQ(platform::getCursorDisplayCount(), step.displayCount);
    }
}

TEST_F(CursorControlTest, PositionsAreClientCoordinatesOfTheWindow) {
    // With the client area at (100, 50), client (10, 20) is screen (110, 70).
    cursor->setPosition({10, 20});
    POINT screen;
    ASSERT_TRUE(GetCursorPos(&screen));
    EXPECT_EQ(screen.x, 110);
    EXPECT_EQ(screen.y, 70);
    EXPECT_EQ(cursor->getPosition().x, 10);
    EXPECT_EQ(cursor->getPosition().y, 20);

    platform::moveCursorTo(90, 200);  // left of the client area
    // The pointer was moved behind the control's back. 90 - 100 gives -10, so positions outside
    // the client area are kept as they are, not clamped to 0.
    cursor->update();
    EXPECT_EQ(cursor->getPosition().x, -10);
    EXPECT_EQ(cursor->getPosition().y, 150);
    const array<IntPoint> positions = cursor->getPositions();
    ASSERT_EQ(positions.size(), 1u) << "exactly the current position";
    EXPECT_EQ(positions[0].x, -10);
    EXPECT_EQ(cursor->positionsArray().size(), 1u);
}

RefHandle<Image> solidImage(u32 width, u32 height, u32 argb) {
    auto image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, height});
    auto* pixels = reinterpret_cast<u32*>(image->getData());
    // Fills the pixels as one run, one u32 each, which relies on rows of exactly width * 4 bytes
    // without padding.
    for (u32 i = 0; i < width * height; ++i) pixels[i] = argb;
    return image;
}

TEST_F(CursorControlTest, ImageCursorsReplaceEachOtherAndTheArrowReturns) {
    // The image handle is a temporary that ends with this statement. Four different numbers for
    // size and hot spot make swapped axes show up.
    cursor->setCursorImage(solidImage(4, 6, 0xFF00FF00u).get(), 1, 2);
    const CursorHandle first = platform::getClassCursor(kWindow);
    ASSERT_NE(first, kNoCursor);
    EXPECT_EQ(platform::getCurrentCursor(), first);
    s32 width = 0, height = 0, hotX = 0, hotY = 0;
    ASSERT_TRUE(platform::getCursorInfo(first, &width, &height, &hotX, &hotY));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 6);
    EXPECT_EQ(hotX, 1);
    EXPECT_EQ(hotY, 2);

    cursor->setCursorImage(solidImage(8, 8, 0x80FF0000u).get(), 0, 0);
    const CursorHandle second = platform::getClassCursor(kWindow);
    EXPECT_NE(second, first);
    EXPECT_FALSE(platform::isCursorAlive(first)) << "the replaced cursor is destroyed";

    cursor->setCursorImage(nullptr, 0, 0);
    const CursorHandle arrow = LoadCursorW(0, IDC_ARROW);
    EXPECT_EQ(platform::getClassCursor(kWindow), arrow);
    EXPECT_EQ(platform::getCurrentCursor(), arrow);
    EXPECT_FALSE(platform::isCursorAlive(second));
}

// A cursor file with one uncompressed 32-bit image.
std::string cursorFile(u32 width, u32 height, u16 hotX, u16 hotY) {
    std::string bytes;
    auto u16le = [&](u32 v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32le = [&](u32 v) {
        u16le(v & 0xFFFF);
        u16le(v >> 16);
    };
    const u32 pixelBytes = width * height * 4;
    // The mask has one bit per pixel, with each row padded to 4 bytes. At 16 by 16 a row takes 4
    // bytes and the mask 64, next to 1024 bytes of pixels.
    const u32 maskBytes = ((width + 31) / 32) * 4 * height;
    const u32 imageBytes = 40 + pixelBytes + maskBytes;
    u16le(0);
    u16le(2);
    u16le(1);
    // The directory entry has a single byte for each dimension, so this builder suits sizes below
    // 256 only.
    bytes.push_back(static_cast<char>(width));
    bytes.push_back(static_cast<char>(height));
    bytes.push_back(0);
    bytes.push_back(0);
    u16le(hotX);
    u16le(hotY);
    u32le(imageBytes);
    // Offset of the image data: 6 bytes of file header plus one directory entry of 16.
    u32le(22);
    u32le(40);
    u32le(width);
    // The height in a cursor's bitmap header covers the pixels and the mask together, so 16 rows
    // are stored as 32.
    u32le(height * 2);
    u16le(1);
    u16le(32);
    u32le(0);
    u32le(pixelBytes + maskBytes);
    u32le(0);
    u32le(0);
    u32le(0);
    u32le(0);
    bytes.append(pixelBytes, '\x7f');
    bytes.append(maskBytes, '\0');
    return bytes;
}

TEST_F(CursorControlTest, CursorFilesLoadOrFallBackToTheArrow) {
    test::TempDir dir;
    const std::string good = cursorFile(16, 16, 3, 5);
    dir.write("good.cur", good);
    // The whole file is 22 + 1128 = 1150 bytes. Half of it, 575, keeps all the headers intact and
    // breaks off inside the pixels.
    dir.write("truncated.cur", good.substr(0, good.size() / 2));
    dir.write("wrong.cur", "not a cursor at all");
    const CursorHandle arrow = LoadCursorW(0, IDC_ARROW);

    cursor->setCursorFile(stringw(dir.file("good.cur").c_str()));
    const CursorHandle loaded = platform::getClassCursor(kWindow);
    ASSERT_NE(loaded, arrow);
    s32 hotX = 0, hotY = 0;
    ASSERT_TRUE(platform::getCursorInfo(loaded, nullptr, nullptr, &hotX, &hotY));
    EXPECT_EQ(hotX, 3);
    EXPECT_EQ(hotY, 5);

    // The first name is never written to the folder. Its failed load must already replace the good
    // cursor, and the later ones must leave the arrow in place.
    for (const char* name : {"missing.cur", "truncated.cur", "wrong.cur"}) {
        SCOPED_TRACE(name);
        cursor->setCursorFile(stringw(dir.file(name).c_str()));
        EXPECT_EQ(platform::getClassCursor(kWindow), arrow);
        EXPECT_EQ(platform::getCurrentCursor(), arrow);
    }
    EXPECT_FALSE(platform::isCursorAlive(loaded));
}

TEST_F(CursorControlTest, DestroyingTheControlLeavesTheWindowTheArrow) {
    cursor->setCursorImage(solidImage(2, 2, 0xFFFFFFFFu).get(), 0, 0);
    const CursorHandle custom = platform::getClassCursor(kWindow);
    // Drops the test's handle, so the control's destructor runs here and the checks below see what
    // it leaves behind.
    cursor = nullptr;
    EXPECT_FALSE(platform::isCursorAlive(custom));
    EXPECT_EQ(platform::getClassCursor(kWindow), LoadCursorW(0, IDC_ARROW));
}

}  // namespace
}  // namespace kyr
