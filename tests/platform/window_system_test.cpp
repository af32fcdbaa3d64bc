// The window layer on headless windows: key message layouts, the default
// procedure, display-mode changes and their broadcast, and provided modules.
#include "engine/platform/window_system.h"

#include "engine/platform/display_services.h"
#include "engine/platform/module_services.h"
#include "engine/platform/test_control.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

// Drives the window layer without a display by injecting keys and buttons, posting messages and
// sending them directly, then compares what comes out. Messages reach the tests by two paths:
// drain() takes the queued ones, while those delivered straight to the window procedure are
// collected in this shared list. The list lives for the whole program, so it is cleared before a
// step whose messages are counted. The fixture resets the window system before and after each of
// its tests, because windows, classes, key state and display modes are global. The icon and module
// tests need no window and stand alone.
std::vector<MSG>& received() {
    static std::vector<MSG> messages;
    return messages;
}

// Records first and then calls the default procedure, so messages sent from inside it appear after
// the one that caused them. That is why the tests can look at the last entry for the outcome.
LRESULT recordingProcedure(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    received().push_back(msg);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is created below, so no real display is needed.
        platform::setHeadlessWindows(true);
        platform::resetWindowSystem();
        // The second argument is the current mode, 1024x768 at 32 bits. The list order matters,
        // since the display test asks for modes by index.
        platform::setDisplayModes({{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 16, 60}}, {1024, 768, 32, 60});
        received().clear();
        WNDCLASSA windowClass;
        windowClass.lpfnWndProc = &recordingProcedure;
        windowClass.lpszClassName = "test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        EXPECT_EQ(RegisterClassA(&windowClass), 0);  // one class per name
        // The caption matters for the size test: the 300x200 window has a smaller client area.
        window_ = CreateWindowExA(0, "test", "t", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 300, 200, kNoWindow, 0, 0,
                                  nullptr);
        ASSERT_NE(window_, kNoWindow);
        // Drops whatever creating the window sent, so each test sees only its own messages.
        received().clear();
    }
    void TearDown() override {
        platform::resetWindowSystem();
        platform::setDisplayModes({}, {});
    }

    // Takes messages without dispatching them, so they never reach the recording procedure. Taking
    // them is also what moves the state GetKeyboardState reports.
    std::vector<MSG> drain() {
        std::vector<MSG> taken;
        MSG msg;
        while (PeekMessageA(&msg, kNoWindow, 0, 0, PM_REMOVE)) taken.push_back(msg);
        return taken;
    }

    WindowHandle window_ = kNoWindow;
};

TEST_F(WindowSystemTest, KeyMessagesCarryTheKeyMessageLayout) {
    // The topByte field is bits 24 to 31 of lParam: 0x01 marks an extended key, 0x20 Alt held,
    // 0x40 the key already down, 0x80 a release.
    struct Case {
        s32 sdlKey;
        bool down;
        u16 modifiers;
        bool repeat;
        u32 message;
        u32 virtualKey;
        u32 topByte;
    };
    // The bits add up: a repeated Alt+Return is 0x20 + 0x40 = 0x60, keypad Enter with Alt 0x20 +
    // 0x01 = 0x21, and a release 0x40 + 0x80 = 0xC0. F10 is a system key even without Alt, so its
    // message differs while its top byte stays 0.
    const Case cases[] = {
        {SDLK_RETURN, true, 0, false, WM_KEYDOWN, VK_RETURN, 0x00},
        {SDLK_RETURN, true, KMOD_LALT, false, WM_SYSKEYDOWN, VK_RETURN, 0x20},
        {SDLK_RETURN, true, KMOD_LALT, true, WM_SYSKEYDOWN, VK_RETURN, 0x60},
        {SDLK_KP_ENTER, true, KMOD_LALT, false, WM_SYSKEYDOWN, VK_RETURN, 0x21},
        {SDLK_RETURN, false, 0, false, WM_KEYUP, VK_RETURN, 0xC0},
        {SDLK_LALT, true, KMOD_LALT, false, WM_SYSKEYDOWN, VK_MENU, 0x20},
        {SDLK_LSHIFT, true, KMOD_LSHIFT, false, WM_KEYDOWN, VK_SHIFT, 0x00},
        {SDLK_HOME, true, 0, false, WM_KEYDOWN, VK_HOME, 0x01},
        {SDLK_F10, true, 0, false, WM_SYSKEYDOWN, VK_F1 + 9, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdlKey);
        platform::injectKey(window_, c.sdlKey, c.down, c.modifiers, c.repeat);
        const std::vector<MSG> messages = drain();
        // Exactly one message per key event: no character message is queued beside it.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, c.message);
        EXPECT_EQ(messages[0].wParam, c.virtualKey);
        // The mask after the shift removes any sign extension, which matters for releases, where
        // bit 31 is set.
        EXPECT_EQ((static_cast<u64>(messages[0].lParam) >> 24) & 0xFF, c.topByte);
        EXPECT_EQ(LOWORD(static_cast<u64>(messages[0].lParam)), 1u);  // repeat count
    }
}

TEST_F(WindowSystemTest, KeyboardStateFollowsTheMessagesTaken) {
    // Only the A key is injected; Shift and Caps Lock come in through the modifier bits and must
    // still show up in the key state.
    platform::injectKey(window_, SDLK_a, true, KMOD_LSHIFT | KMOD_CAPS);
    u8 state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state['A'] & 0x80, 0);  // not taken yet
    ASSERT_EQ(drain().size(), 1u);
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_NE(state['A'] & 0x80, 0);
    // A side-specific Shift sets both the general entry and its own.
    EXPECT_NE(state[VK_SHIFT] & 0x80, 0);
    EXPECT_NE(state[VK_LSHIFT] & 0x80, 0);
    // Caps Lock is a toggle, reported in the low bit, while the high bit means held down.
    EXPECT_EQ(state[VK_CAPITAL] & 0x01, 1);
    char16_t character = 0;
    // Shift and Caps Lock cancel out for letters.
    EXPECT_EQ(ToUnicode('A', 0, state, &character, 1, 0), 1);
    EXPECT_EQ(character, u'a');
    // A key without a character returns 0.
    EXPECT_EQ(ToUnicode(VK_F1, 0, state, &character, 1, 0), 0);
    // The release carries no modifiers, and that alone must lift Shift, since no Shift release is
    // ever injected.
    platform::injectKey(window_, SDLK_a, false, 0);
    drain();
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state['A'] & 0x80, 0);
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0);
}

TEST_F(WindowSystemTest, AsynchronousKeyStateIsTheKeyAsTheLayerLastHeardOfIt) {
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    platform::injectKey(window_, SDLK_LSHIFT, true, KMOD_LSHIFT);
    // The key is heard of when the system's queue is read, before any
    // message is taken: the message state still has it up.
    MSG msg;
    // Peeking without removal reads the system's queue but leaves the message untaken, which
    // separates the two kinds of key state.
    ASSERT_TRUE(PeekMessageA(&msg, kNoWindow, 0, 0, PM_NOREMOVE));
    u8 state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0);
    // Down and newly pressed, then only down once the press was reported.
    EXPECT_EQ(static_cast<u16>(GetAsyncKeyState(VK_SHIFT)), 0x8001u);
    // The low bit means pressed since the last query, and the query before this one used it up.
    EXPECT_EQ(static_cast<u16>(GetAsyncKeyState(VK_SHIFT)), 0x8000u);
    // The left Shift entry keeps its own pressed bit, so asking about the general key did not
    // clear it.
    EXPECT_EQ(static_cast<u16>(GetAsyncKeyState(VK_LSHIFT)), 0x8001u);
    EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT), 0);
    // A key pressed with Shift keeps it down; the release of Shift lets go.
    platform::injectKey(window_, SDLK_a, true, KMOD_LSHIFT);
    platform::injectMouseButton(window_, SDL_BUTTON_LEFT, true, 10, 10);
    drain();
    EXPECT_EQ(static_cast<u16>(GetAsyncKeyState('A')), 0x8001u);
    // Still held but not pressed again: the Shift modifier on the A key must not count as a new
    // press.
    EXPECT_EQ(static_cast<u16>(GetAsyncKeyState(VK_SHIFT)), 0x8000u);
    EXPECT_EQ(static_cast<u16>(GetAsyncKeyState(VK_LBUTTON)), 0x8001u);
    platform::injectKey(window_, SDLK_LSHIFT, false, 0);
    platform::injectMouseButton(window_, SDL_BUTTON_LEFT, false, 10, 10);
    drain();
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    // A press and release between two queries still reports the press.
    platform::injectKey(window_, SDLK_RCTRL, true, KMOD_RCTRL);
    platform::injectKey(window_, SDLK_RCTRL, false, 0);
    drain();
    // The high bit is clear because the key is up again; only the low bit remains, and the next
    // query finds it gone.
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    // The control hook holds a key without a message; numbers outside the
    // table answer 0.
    platform::setAsyncKeyState(VK_MENU, true);
    EXPECT_FALSE(PeekMessageA(&msg, kNoWindow, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(static_cast<u16>(GetAsyncKeyState(VK_MENU)), 0x8001u);
    platform::setAsyncKeyState(VK_MENU, false);
    // The query above already used up the press, so nothing is left after the release.
    EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
    // A reset forgets every key.
    platform::setAsyncKeyState(VK_SHIFT, true);
    platform::resetWindowSystem();
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(WindowSystemTest, KeysOfAnotherLayoutGiveItsLettersInBothCases) {
    // A Cyrillic layout: the key at the position of G gives "п", with Shift "П".
    struct Case {
        s32 sdlKey;
        s32 scancode;
        u16 modifiers;
        u32 virtualKey;
        char16_t character;
    };
    // The virtual key follows the scancode, not the letter. The capital lies at no fixed distance:
    // 0x043F goes to 0x041F, 0x20 lower, but 0x0451 goes to 0x0401, 0x50 lower. On the digit key,
    // Shift gives '@' and not a capital of the accented letter.
    const Case cases[] = {
        {0x043F, SDL_SCANCODE_G, 0, 'G', u'\u043F'},
        {0x043F, SDL_SCANCODE_G, KMOD_LSHIFT, 'G', u'\u041F'},
        {0x0451, SDL_SCANCODE_GRAVE, KMOD_LSHIFT, VK_OEM_3, u'\u0401'},
        {0x00E9, SDL_SCANCODE_2, KMOD_LSHIFT, '2', u'@'},  // a digit key keeps its shifted symbol
        {0x03B1, SDL_SCANCODE_A, KMOD_LSHIFT, 'A', u'\u0391'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdlKey);
        platform::injectLayoutKey(window_, c.sdlKey, c.scancode, true, c.modifiers);
        const std::vector<MSG> messages = drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, static_cast<u32>(WM_KEYDOWN));
        EXPECT_EQ(messages[0].wParam, c.virtualKey);
        u8 state[256];
        ASSERT_TRUE(GetKeyboardState(state));
        char16_t character = 0;
        // Uses the state left by the message just drained, so Shift is included only when the case
        // injected it.
        EXPECT_EQ(ToUnicode(c.virtualKey, 0, state, &character, 1, 0), 1);
        EXPECT_EQ(character, c.character);
        // Released without modifiers, so Shift from one case does not carry over into the next.
        platform::injectLayoutKey(window_, c.sdlKey, c.scancode, false, 0);
        (void)drain();
    }
}

TEST_F(WindowSystemTest, DefaultProcedureClosesMinimisesAndRestores) {
    // Sent, not posted: the procedure has run by the time the call returns, so the outcome can be
    // checked at once.
    SendMessageA(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(window_));
    ASSERT_FALSE(received().empty());
    // The size message comes from inside the default procedure's handling of the command, hence
    // its place at the end of the list.
    EXPECT_EQ(received().back().message, WM_SIZE);
    EXPECT_EQ(received().back().wParam, SIZE_MINIMIZED);
    SendMessageA(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(window_));
    EXPECT_EQ(received().back().wParam, SIZE_RESTORED);
    // The message carries the client size: 298x175 for a 300x200 window with a caption.
    EXPECT_EQ(received().back().lParam, MAKELPARAM(300 - 2, 200 - 25));

    struct Case {
        u32 message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Three ways to close a window, the last being Alt+F4: VK_F1 + 3 is F4, and the flag says Alt
    // is held.
    const Case closers[] = {
        {WM_CLOSE, 0, 0},
        {WM_SYSCOMMAND, SC_CLOSE, 0},
        {WM_SYSKEYDOWN, VK_F1 + 3, static_cast<LPARAM>(KF_ALTDOWN_BIT)},
    };
    for (const Case& c : closers) {
        SCOPED_TRACE(c.message);
        // Each case needs a window of its own, since the case before destroyed the last one.
        const WindowHandle window =
            CreateWindowExA(0, "test", "t", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, kNoWindow, 0, 0, nullptr);
        ASSERT_TRUE(IsWindow(window));
        received().clear();
        SendMessageA(window, c.message, c.wParam, c.lParam);
        EXPECT_FALSE(IsWindow(window));
        ASSERT_FALSE(received().empty());
        EXPECT_EQ(received().back().message, WM_DESTROY);
    }
    EXPECT_EQ(DefWindowProcA(window_, WM_NCHITTEST, 0, 0), HTCLIENT);
}

TEST_F(WindowSystemTest, QuitMessageEndsGetMessageAndFiltersSelectMessages) {
    PostMessageA(window_, WM_PAINT, 0, 0);
    // The coordinates are packed into 16 bits each, so -1 is stored as 0xFFFF and must be
    // sign-extended when read back.
    PostMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(-1, 2));
    PostQuitMessage(3);
    MSG msg;
    // With both filter bounds on the mouse message, the paint message ahead of it is passed over.
    // Nothing is removed, so both are still there for the GetMessageA calls below.
    ASSERT_TRUE(PeekMessageA(&msg, kNoWindow, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), -1);
    EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 2);
    EXPECT_EQ(GetMessageA(&msg, kNoWindow, 0, 0), 1);
    EXPECT_EQ(msg.message, static_cast<u32>(WM_PAINT));
    EXPECT_EQ(GetMessageA(&msg, kNoWindow, 0, 0), 1);
    // A return of 0 marks the quit message, which comes only after the posted messages; its wParam
    // is the exit code given to PostQuitMessage.
    EXPECT_EQ(GetMessageA(&msg, kNoWindow, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowSystemTest, DisplayModeChangesAreCheckedAndBroadcast) {
    DEVMODEA mode;
    // Modes are numbered from 0 in the order given to setDisplayModes, so 2 is the 16-bit one and
    // 3 is past the end.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 2, &mode));
    EXPECT_EQ(mode.dmBitsPerPel, 16u);
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 3, &mode));
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1024u);

    struct Case {
        u32 width;
        u32 height;
        u32 bits;
        u32 flags;
        s32 result;
    };
    // The first case fails on its size, the second on its bit count and the third on its flags
    // although the mode exists. Only the last may change anything, so it comes last.
    const Case cases[] = {
        {640, 480, 32, CDS_FULLSCREEN, DISP_CHANGE_BADMODE},
        {800, 600, 24, CDS_FULLSCREEN, DISP_CHANGE_BADMODE},
        {800, 600, 32, 0x8, DISP_CHANGE_BADFLAGS},
        {800, 600, 32, CDS_FULLSCREEN, DISP_CHANGE_SUCCESSFUL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        mode.dmPelsWidth = c.width;
        mode.dmPelsHeight = c.height;
        mode.dmBitsPerPel = c.bits;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        received().clear();
        EXPECT_EQ(ChangeDisplaySettingsA(&mode, c.flags), c.result);
        const bool changed = c.result == DISP_CHANGE_SUCCESSFUL;
        // A refused change must send nothing. An accepted one has reached the window when the call
        // returns, without the queue being read.
        ASSERT_EQ(received().size(), changed ? 1u : 0u);
        if (changed) {
            EXPECT_EQ(received()[0].message, WM_DISPLAYCHANGE);
            // The bit count travels in wParam and the new size in lParam.
            EXPECT_EQ(received()[0].wParam, 32u);
            EXPECT_EQ(received()[0].lParam, MAKELPARAM(800, 600));
        }
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    received().clear();
    // A null mode goes back to the mode the fixture named as current, and this is broadcast as
    // well.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].lParam, MAKELPARAM(1024, 768));
}

// An icon file with one image of the given size and bit count.
std::string iconFile(u32 side, u16 bits, bool truncate) {
    // Writes the low byte first whatever the machine's byte order, as the icon format requires.
    auto le16 = [](std::string& out, u32 v) { out.push_back(static_cast<char>(v & 0xFF)); out.push_back(static_cast<char>((v >> 8) & 0xFF)); };
    auto le32 = [&](std::string& out, u32 v) { le16(out, v & 0xFFFF); le16(out, v >> 16); };
    // For a side of 16 at 32 bits this is 16 * 16 * 4 = 1024 bytes.
    const u32 pixelBytes = side * side * (bits / 8u);
    // The mask has one bit per pixel, with rows padded to 4 bytes: a side of 16 gives 16 * 1 * 4 =
    // 64 bytes, and a side of 300 needs 40 bytes per row.
    const u32 maskBytes = side * ((side + 31) / 32) * 4;
    const u32 imageBytes = 40 + pixelBytes + maskBytes;
    std::string file;
    // The 6-byte file header: a reserved zero, type 1 for an icon, and one image.
    le16(file, 0);
    le16(file, 1);
    le16(file, 1);
    // The directory holds the side in a single byte, so 300 is stored as 44; the bitmap header
    // below carries the full number.
    file.push_back(static_cast<char>(side & 0xFF));
    file.push_back(static_cast<char>(side & 0xFF));
    file.push_back(0);
    file.push_back(0);
    le16(file, 1);
    le16(file, bits);
    le32(file, imageBytes);
    // The image starts at offset 22, after the 6-byte header and one 16-byte directory entry.
    le32(file, 22);
    le32(file, 40);
    le32(file, side);
    // The bitmap height is doubled because it covers the colour rows and the mask rows together.
    le32(file, side * 2);
    le16(file, 1);
    le16(file, bits);
    // Compression 0 means plain, uncompressed pixels.
    le32(file, 0);
    le32(file, pixelBytes + maskBytes);
    for (int i = 0; i < 4; ++i) le32(file, 0);
    file.append(pixelBytes + maskBytes, '\x7f');
    // Half of the 1150 bytes of a 16-pixel icon is 575, so the headers stay whole and only the
    // pixel data is cut short.
    if (truncate) file.resize(file.size() / 2);
    return file;
}

TEST(WindowIconTest, IconFilesLoadOnlyWhenWholeAndUncompressed32Bit) {
    test::TempDir temp;
    struct Case {
        const char* name;
        u32 side;
        u16 bits;
        bool truncate;
        bool loads;
    };
    // Each refused file differs from the good one in a single respect: its length, bit count or
    // side.
    const Case cases[] = {
        {"good.ico", 16, 32, false, true},
        {"half.ico", 16, 32, true, false},
        {"rgb.ico", 16, 24, false, false},
        {"huge.ico", 300, 32, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temp.write(c.name, iconFile(c.side, c.bits, c.truncate));
        const IconHandle icon = LoadImageA(0, temp.file(c.name).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
        EXPECT_EQ(icon != kNoIcon, c.loads);
    }
    EXPECT_EQ(LoadImageA(0, temp.file("missing.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), kNoIcon);
}

TEST(ModuleServicesTest, OnlyProvidedModulesLoadAndNeverFromAPath) {
    struct Case {
        const char* name;
        bool loads;
    };
    // Letter case does not matter, but a directory part is refused even before a provided name,
    // whichever slash it uses. A real system library is refused as well.
    const Case cases[] = {
        {"DBGHELP.DLL", true},  {"dbghelp.dll", true},     {"./DBGHELP.DLL", false}, {"/opt/x/DBGHELP.DLL", false},
        {"C:\\x\\DBGHELP.DLL", false}, {"d3d9.dll", false}, {"libc.so.6", false},     {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleHandle module = LoadLibraryA(c.name);
        EXPECT_EQ(module != nullptr, c.loads);
        if (!module) {
            // Asked only after a failure, as the error code has no meaning for a load that worked.
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        }
    }
    ModuleHandle dump = LoadLibraryA("DBGHELP.DLL");
    EXPECT_NE(GetProcAddress(dump, "MiniDumpWriteDump"), nullptr);
    // A provided module answers only for the functions it offers; any other name gives null.
    EXPECT_EQ(GetProcAddress(dump, "SymInitialize"), nullptr);

    // A module present by setting, and back.
    platform::setModulePresent("d3d9.dll", true);
    ModuleHandle d3d = LoadLibraryA("D3D9.DLL");
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(GetProcAddress(d3d, "Direct3DCreate9"), nullptr);  // nothing registered yet
    // The setting is global, so it is taken back here and the refusal checked again.
    platform::setModulePresent("d3d9.dll", false);
    EXPECT_EQ(LoadLibraryA("d3d9.dll"), nullptr);
}

}  // namespace
}  // namespace kyr
