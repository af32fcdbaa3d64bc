// The OS operator over the platform layer's version record, clipboard,
// registry and memory status.
#include "engine/device/os_operator.h"

#include "engine/platform/clipboard.h"
#include "engine/platform/system_info.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace kyr {
namespace {

// Builds a readable version line and wraps the clipboard, processor speed and memory queries. The
// version line is put together from a version record, and the edition in it comes from one of
// three helpers, chosen by the kind of record and the major version. The methods share no state:
// each opens the registry key or clipboard it needs and closes it before returning.
constexpr const c8* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const c8* kProductOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

// The loop stops at the first difference or at the end of the shorter string, so the last
// comparison is true only when both ended together: "WinNT" matches "WINNT", but "WIN" does not.
// The casts keep characters above 127 from reaching tolower as negative values.
bool equalsNoCase(const c8* a, const c8* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// The edition named by the registry, for systems that have only the basic
// version record.
const c8* editionFromRegistry() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    c8 productType[80] = {};
    // One byte less than the buffer, 79 of 80, so the last byte stays free for a terminator;
    // registry strings need not be stored with one. A longer value makes the query fail and gives
    // no edition.
    u32 size = sizeof(productType) - 1;
    const s32 result = RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<u8*>(productType), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return "";
    productType[sizeof(productType) - 1] = 0;
    if (equalsNoCase(productType, "WINNT")) return "Professional ";
    if (equalsNoCase(productType, "LANMANNT")) return "Server ";
    if (equalsNoCase(productType, "SERVERNT")) return "Advanced Server ";
    return "";
}

// Returns an empty string when the call fails or the type is not listed, so the caller can append
// the result unchecked. Each name ends in a space, because more text follows it.
const c8* editionFromProductInfo(const OSVERSIONINFOEXA& info) {
    u32 type = 0;
    if (!GetProductInfo(info.dwMajorVersion, info.dwMinorVersion, 0, 0, &type)) return "";
    switch (type) {
        case 1: case 28: case 71: return "Ultimate Edition ";
        case 2: case 5: case 67: return "Home Basic Edition ";
        case 3: case 26: case 68: return "Home Premium Edition ";
        case 4: case 27: case 70: return "Enterprise Edition ";
        case 6: case 16: return "Business Edition ";
        case 11: case 47: case 66: return "Starter Edition ";
        case 48: case 49: case 69: return "Professional Edition ";
        default: return "";
    }
}

const c8* editionFromProductType(const OSVERSIONINFOEXA& info) {
    if (info.wProductType == VER_NT_WORKSTATION) {
        return (info.wSuiteMask & VER_SUITE_PERSONAL) ? "Personal " : "Professional ";
    }
    if (info.wProductType == VER_NT_SERVER) {
        // The order decides when a mask carries both bits: the datacenter bit is tested first and
        // wins over the enterprise bit.
        if (info.wSuiteMask & VER_SUITE_DATACENTER) return "DataCenter Server ";
        if (info.wSuiteMask & VER_SUITE_ENTERPRISE) return "Advanced Server ";
        return "Server ";
    }
    return "";
}

}  // namespace

// Joins system name, edition and a tail with service pack and build. For example, 6.1 on a
// workstation with product type 48 gives "Microsoft Windows 7 Professional Edition Service Pack 1
// (Build 7601)". The result is empty when neither form of the version record can be read.
stringw COSOperator::getOSVersionText() {
    OSVERSIONINFOEXA info;
    // The size field tells GetVersionExA which form of the record is wanted, so it must be set
    // before each call.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    const bool extended = GetVersionExA(&info);
    if (!extended) {
        // Cleared before the second try, so the fields that the shorter record lacks, such as
        // product type and suite mask, read as zero.
        info = OSVERSIONINFOEXA();
        info.dwOSVersionInfoSize = kBasicVersionInfoSize;
        if (!GetVersionExA(&info)) return stringw();
    }
    info.szCSDVersion[sizeof(info.szCSDVersion) - 1] = 0;
    const u32 major = info.dwMajorVersion;
    const u32 minor = info.dwMinorVersion;
    const bool workstation = info.wProductType == VER_NT_WORKSTATION;
    stringc text;
    switch (info.dwPlatformId) {
        case VER_PLATFORM_WIN32s:
            text = "Microsoft Win32s ";
            break;
        case VER_PLATFORM_WIN32_WINDOWS:
            if (major != 4) break;
            if (minor == 0) {
                text = "Microsoft Windows 95 ";
                // The release letter is the second character of the text, so " B" and " C" both
                // add "OSR2 ".
                if (info.szCSDVersion[1] == 'B' || info.szCSDVersion[1] == 'C') text = text + "OSR2 ";
            } else if (minor == 10) {
                text = "Microsoft Windows 98 ";
                if (info.szCSDVersion[1] == 'A') text = text + "SE ";
            } else if (minor == 90) {
                text = "Microsoft Windows Me ";
            }
            break;
        case VER_PLATFORM_WIN32_NT: {
            if (major <= 4) {
                text = "Microsoft Windows NT ";
            } else if (major == 5 && minor == 0) {
                text = "Microsoft Windows 2000 ";
            } else if (major == 5 && minor == 1) {
                text = "Microsoft Windows XP ";
            } else if (major == 6 && minor == 0) {
                text = workstation ? "Microsoft Windows Vista " : "Microsoft Windows Server 2008 ";
            } else if (major == 6 && minor == 1) {
                text = workstation ? "Microsoft Windows 7 " : "Microsoft Windows Server 2008 R2 ";
            }
            // The basic record carries no product type or suite mask, so the registry has to name
            // the edition. GetProductInfo exists only from version 6 on, which is why version 5
            // and older use the product type instead.
            if (!extended) {
                text = text + editionFromRegistry();
            } else if (major == 6) {
                text = text + editionFromProductInfo(info);
            } else {
                text = text + editionFromProductType(info);
            }
            c8 tail[256];
            // Versions up to 4 all share the name "Windows NT", so their number goes into the
            // tail, as in "version 4.0"; later names already tell the version.
            if (major <= 4) {
                std::snprintf(tail, sizeof(tail), "version %ld.%ld %s (Build %ld)", static_cast<long>(major),
                              static_cast<long>(minor), info.szCSDVersion, static_cast<long>(info.dwBuildNumber));
            } else {
                std::snprintf(tail, sizeof(tail), "%s (Build %ld)", info.szCSDVersion,
                              static_cast<long>(info.dwBuildNumber));
            }
            text = text + tail;
            break;
        }
        case VER_PLATFORM_LINUX:
            text = stringc("Linux ") + info.szCSDVersion;
            break;
        default:
            break;
    }
    return stringw(text.c_str());
}

void COSOperator::copyToClipboard(const stringw& text) {
    // The size is tested first, so empty text returns before the clipboard is opened or emptied.
    if (text.size() == 0 || !OpenClipboard(kNoWindow)) return;
    (void)EmptyClipboard();
    // Room for the terminator as well, which CF_UNICODETEXT requires: "abc" takes 4 units, or 8
    // bytes with two-byte units.
    const std::size_t bytes = (static_cast<std::size_t>(text.size()) + 1) * sizeof(c16);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (void* memory = GlobalLock(block)) {
        std::memcpy(memory, text.c_str(), bytes);
        // The block must be unlocked before the clipboard takes it over.
        GlobalUnlock(block);
        // The clipboard owns a block it took; one it refused is still ours.
        if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    } else {
        GlobalFree(block);
    }
    // An open clipboard is closed to other programs, so both branches above must end here.
    CloseClipboard();
}

stringw COSOperator::getTextFromClipboard() {
    if (!OpenClipboard(kNoWindow)) return stringw();
    stringw text;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        // The block still belongs to the clipboard: it is locked, copied and unlocked, never
        // freed, and the copy must be finished before the clipboard is closed.
        HGLOBAL block = GetClipboardData(CF_UNICODETEXT);
        if (const auto* units = static_cast<const c16*>(GlobalLock(block))) {
            text = units;
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

bool COSOperator::getProcessorSpeedMHz(u32* mhz) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    u32 value = 0;
    // Passes in the room available, four bytes; a larger value makes the query fail instead of
    // writing past the variable.
    u32 size = sizeof(value);
    const s32 result = RegQueryValueExA(key, "~MHz", nullptr, nullptr, reinterpret_cast<u8*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    // Written only on success, so after a false result the caller's variable is unchanged.
    if (mhz) *mhz = value;
    return true;
}

bool COSOperator::getSystemMemory(u32* totalKB, u32* availableKB) {
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    // Bytes to whole KB, rounded down: 536870912 bytes become 524288.
    if (totalKB) *totalKB = static_cast<u32>(status.dwTotalPhys / 1024u);
    if (availableKB) *availableKB = static_cast<u32>(status.dwAvailPhys / 1024u);
    return true;
}

}  // namespace kyr
