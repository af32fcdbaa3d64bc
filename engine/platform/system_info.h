// System information of the platform layer, shaped as the engine reads it:
// the version record, the product type, the memory status and the few
// registry values the engine asks for.
//
// Implements: a version record for Linux (its own platform id, the kernel
// release as the version), memory from /proc/meminfo, and a read-only
// registry that answers the processor's speed under
// "HARDWARE\DESCRIPTION\System\CentralProcessor\0" ("~MHz"). Does not: any
// other registry key unless a test puts it there; GetProductInfo (it
// reports itself unavailable).
#pragma once

#include "engine/core/types.h"

#include <optional>
#include <string>

namespace kyr {

inline constexpr u32 VER_PLATFORM_WIN32s = 0;
inline constexpr u32 VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr u32 VER_PLATFORM_WIN32_NT = 2;
// The layer's own id for the system it runs on.
inline constexpr u32 VER_PLATFORM_LINUX = 0x100;

inline constexpr u8 VER_NT_WORKSTATION = 1;
inline constexpr u8 VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr u8 VER_NT_SERVER = 3;

inline constexpr u16 VER_SUITE_ENTERPRISE = 0x0002;
inline constexpr u16 VER_SUITE_DATACENTER = 0x0080;
inline constexpr u16 VER_SUITE_PERSONAL = 0x0200;

// The basic record is the first six fields; dwOSVersionInfoSize tells
// GetVersionExA which one the caller passes.
struct OSVERSIONINFOEXA {
    u32 dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    u32 dwMajorVersion = 0;
    u32 dwMinorVersion = 0;
    u32 dwBuildNumber = 0;
    u32 dwPlatformId = 0;
    c8 szCSDVersion[128] = {};
    u16 wServicePackMajor = 0;
    u16 wServicePackMinor = 0;
    u16 wSuiteMask = 0;
    u8 wProductType = 0;
    u8 wReserved = 0;
};
inline constexpr u32 kBasicVersionInfoSize = 5 * sizeof(u32) + 128;

bool GetVersionExA(OSVERSIONINFOEXA* info);
bool GetProductInfo(u32 major, u32 minor, u32 servicePackMajor, u32 servicePackMinor, u32* productType);

struct MEMORYSTATUS {
    u32 dwLength = sizeof(MEMORYSTATUS);
    u32 dwMemoryLoad = 0;
    u64 dwTotalPhys = 0;
    u64 dwAvailPhys = 0;
    u64 dwTotalPageFile = 0;
    u64 dwAvailPageFile = 0;
    u64 dwTotalVirtual = 0;
    u64 dwAvailVirtual = 0;
};

void GlobalMemoryStatus(MEMORYSTATUS* status);

struct RegistryKey;
using HKEY = RegistryKey*;
extern const HKEY HKEY_LOCAL_MACHINE;

inline constexpr s32 ERROR_SUCCESS = 0;
inline constexpr s32 ERROR_FILE_NOT_FOUND = 2;
inline constexpr s32 ERROR_MORE_DATA = 234;
inline constexpr u32 KEY_READ = 0x20019;
inline constexpr u32 REG_SZ = 1;
inline constexpr u32 REG_DWORD = 4;

s32 RegOpenKeyExA(HKEY root, const c8* subKey, u32 options, u32 access, HKEY* result);
// REG_DWORD values are four bytes; REG_SZ values include their zero.
s32 RegQueryValueExA(HKEY key, const c8* name, u32* reserved, u32* type, u8* data, u32* size);
s32 RegCloseKey(HKEY key);

namespace platform {

// The control interface for tests: answer GetVersionExA with a given
// record (and whether the extended record is available), GetProductInfo
// with a given type, and registry reads with given values. Keys are below
// HKEY_LOCAL_MACHINE and compared without case.
void setVersionInfo(const OSVERSIONINFOEXA& info, bool extendedAvailable);
void setProductInfo(std::optional<u32> productType);
void setRegistryDword(const std::string& key, const std::string& name, u32 value);
void setRegistryText(const std::string& key, const std::string& name, const std::string& value);
// Hides a value the layer would otherwise answer from the system.
void hideRegistryValue(const std::string& key, const std::string& name);
// Back to the system's own answers.
void resetSystemInfo();

}  // namespace platform
}  // namespace kyr
