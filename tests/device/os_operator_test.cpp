// The OS operator: the version text table, the clipboard round trip, the
// processor speed and the memory size.
#include "engine/device/os_operator.h"
#include "engine/platform/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kyr {
namespace {

// Checks what the operator reports about its system by planting version, product and registry
// values in the platform layer and comparing the answers. The layer's values are shared by the
// whole process, so they are reset before and after each test. A test that plants nothing sees the
// real machine, which is why the memory test compares only relations and not fixed numbers. The
// clipboard test goes through SDL and therefore depends on the video driver chosen in SetUp.
class OSOperatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clipboard needs SDL's video subsystem; the offscreen driver
        // gives it one without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        platform::resetSystemInfo();
    }
    void TearDown() override { platform::resetSystemInfo(); }

    // Built together with the fixture, before SetUp runs. One operator answers for every row of
    // the version table, so the text has to follow the planted values at each call and cannot be
    // kept from the first.
    RefHandle<COSOperator> os = makeRef<COSOperator>();
};

// The last two parameters default to a workstation without suites, so a row names them only where
// they matter to its edition.
OSVERSIONINFOEXA version(u32 platformId, u32 major, u32 minor, u32 build, const char* servicePack,
                         u8 productType = VER_NT_WORKSTATION, u16 suites = 0) {
    OSVERSIONINFOEXA info;
    info.dwPlatformId = platformId;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.dwBuildNumber = build;
    std::strncpy(info.szCSDVersion, servicePack, sizeof(info.szCSDVersion) - 1);
    info.wProductType = productType;
    info.wSuiteMask = suites;
    return info;
}

TEST_F(OSOperatorTest, VersionTextNamesTheSystemItsEditionAndBuild) {
    constexpr const char* kProductOptions = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
    struct Case {
        OSVERSIONINFOEXA info;
        // The rows with false take their edition from the registry instead: "lanmannt" yields "NT
        // Server", and a missing value yields plain "NT".
        bool extended;
        int productInfo;        // -1: GetProductInfo unavailable
        const char* productType;  // registry "ProductType", or null
        const char* expected;
    };
    // The same suffix can mean different things by version: " A" adds nothing to 4.0 but turns
    // 4.10 into "98 SE", while " C" on 4.0 gives "OSR2". An empty service pack still leaves its
    // separator, hence the two spaces in "Server  (Build 2195)". Product number 99 has no edition
    // text, so that row shows the bare system name.
    const Case cases[] = {
        {version(VER_PLATFORM_WIN32s, 3, 10, 0, ""), true, -1, nullptr, "Microsoft Win32s "},
        {version(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, " C"), true, -1, nullptr, "Microsoft Windows 95 OSR2 "},
        {version(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, " A"), true, -1, nullptr, "Microsoft Windows 95 "},
        {version(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, " A"), true, -1, nullptr, "Microsoft Windows 98 SE "},
        {version(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000, ""), true, -1, nullptr, "Microsoft Windows Me "},
        {version(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 3"), true, -1, nullptr,
         "Microsoft Windows XP Professional Service Pack 3 (Build 2600)"},
        {version(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2", VER_NT_WORKSTATION, VER_SUITE_PERSONAL), true,
         -1, nullptr, "Microsoft Windows XP Personal Service Pack 2 (Build 2600)"},
        {version(VER_PLATFORM_WIN32_NT, 5, 0, 2195, "", VER_NT_SERVER, VER_SUITE_DATACENTER), true, -1, nullptr,
         "Microsoft Windows 2000 DataCenter Server  (Build 2195)"},
        {version(VER_PLATFORM_WIN32_NT, 5, 0, 2195, "", VER_NT_SERVER, VER_SUITE_ENTERPRISE), true, -1, nullptr,
         "Microsoft Windows 2000 Advanced Server  (Build 2195)"},
        {version(VER_PLATFORM_WIN32_NT, 5, 0, 2195, "", VER_NT_DOMAIN_CONTROLLER), true, -1, nullptr,
         "Microsoft Windows 2000  (Build 2195)"},
        {version(VER_PLATFORM_WIN32_NT, 6, 1, 7601, "Service Pack 1"), true, 48, nullptr,
         "Microsoft Windows 7 Professional Edition Service Pack 1 (Build 7601)"},
        {version(VER_PLATFORM_WIN32_NT, 6, 0, 6002, "Service Pack 2", VER_NT_SERVER), true, 4, nullptr,
         "Microsoft Windows Server 2008 Enterprise Edition Service Pack 2 (Build 6002)"},
        {version(VER_PLATFORM_WIN32_NT, 6, 1, 7600, ""), true, 99, nullptr, "Microsoft Windows 7  (Build 7600)"},
        {version(VER_PLATFORM_WIN32_NT, 4, 0, 1381, "Service Pack 6"), false, -1, "lanmannt",
         "Microsoft Windows NT Server version 4.0 Service Pack 6 (Build 1381)"},
        {version(VER_PLATFORM_WIN32_NT, 4, 0, 1381, "Service Pack 6"), false, -1, nullptr,
         "Microsoft Windows NT version 4.0 Service Pack 6 (Build 1381)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Without this a row would inherit values from the one before: the last row expects no
        // "Server", yet follows the row that plants "lanmannt".
        platform::resetSystemInfo();
        platform::setVersionInfo(c.info, c.extended);
        // The test for a negative number comes before the cast, as -1 would become 4294967295 and
        // be planted as a real product number.
        if (c.productInfo >= 0) platform::setProductInfo(static_cast<u32>(c.productInfo));
        if (c.productType) platform::setRegistryText(kProductOptions, "ProductType", c.productType);
        EXPECT_EQ(os->getOSVersionText(), stringw(c.expected));
    }
}

TEST_F(OSOperatorTest, VersionTextOfThisSystem) {
    const stringw text = os->getOSVersionText();
    // Comparing with 0 demands that the text begins with the name; finding it further on would
    // fail.
    EXPECT_EQ(text.find("Linux "), 0) << "the layer reports the kernel it runs on";
}

TEST_F(OSOperatorTest, ClipboardCarriesSixteenBitTextBothWays) {
    // The three texts need different conversions: plain ASCII, characters that take one 16-bit
    // unit but several bytes in UTF-8, and one that takes two units. U+1F600 is the pair D83D
    // DE00, which is lost if each unit is converted alone.
    const stringw texts[] = {
        stringw(u"plain"),
        stringw(u"caf\u00e9 \u20ac 1"),
        stringw(u"outside the basic plane: \U0001F600"),
    };
    for (const stringw& text : texts) {
        os->copyToClipboard(text);
        EXPECT_EQ(os->getTextFromClipboard(), text);
    }
    // Empty text leaves what was there.
    os->copyToClipboard(stringw(u"kept"));
    os->copyToClipboard(stringw());
    EXPECT_EQ(os->getTextFromClipboard(), stringw(u"kept"));
}

TEST_F(OSOperatorTest, ProcessorSpeedComesFromTheRegistryValue) {
    constexpr const char* kProcessor = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    platform::setRegistryDword(kProcessor, "~MHz", 2400);
    u32 mhz = 0;
    EXPECT_TRUE(os->getProcessorSpeedMHz(&mhz));
    EXPECT_EQ(mhz, 2400u);
    // The output pointer is optional; success still tells that the speed is known.
    EXPECT_TRUE(os->getProcessorSpeedMHz(nullptr));

    platform::hideRegistryValue(kProcessor, "~MHz");
    // A marker value: finding 7 afterwards proves that a failed query leaves the caller's variable
    // alone.
    mhz = 7;
    EXPECT_FALSE(os->getProcessorSpeedMHz(&mhz));
    EXPECT_EQ(mhz, 7u);
}

TEST_F(OSOperatorTest, SystemMemoryIsReportedInKilobytes) {
    u32 total = 0;
    u32 available = 0;
    EXPECT_TRUE(os->getSystemMemory(&total, &available));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    // Both outputs may be left out, and the call still succeeds.
    EXPECT_TRUE(os->getSystemMemory(nullptr, nullptr));
}

}  // namespace
}  // namespace kyr
