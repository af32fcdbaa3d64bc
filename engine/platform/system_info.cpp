// System information on Linux: uname, /proc and a small read-only registry.
#include "engine/platform/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace kyr {

// Answers version, memory and registry queries in the Windows form from uname, sysinfo, /proc and
// /sys, with answers stored by tests taking precedence for the version and the registry. Those
// stored answers share one state object behind one mutex; the public functions lock it, and the
// helpers that receive the state expect the lock to be held already. A registry read opens a key,
// which allocates a lower-case path, then queries values by that path and name, and finally closes
// the key to free it. Memory figures bypass the shared state.
struct RegistryKey {
    std::string path;  // lower case; empty for the root
};

namespace {

// Only its address matters, as the root handle. It is not heap memory, so RegCloseKey must leave
// it alone.
RegistryKey localMachine;

// Kept in lower case because callers' paths are lowered before they are compared with it.
constexpr const char* kProcessorKey = "hardware\\description\\system\\centralprocessor\\0";

struct RegistryValue {
    u32 type = REG_DWORD;
    std::vector<u8> bytes;
    // Marks an entry that makes the value read as absent, even where the system could answer it.
    bool hidden = false;
};

struct SystemInfoState {
    std::mutex lock;
    std::optional<OSVERSIONINFOEXA> version;
    // Consulted only while a test's version record is set.
    bool extendedAvailable = true;
    std::optional<u32> productType;
    // By registryPath.
    std::map<std::string, RegistryValue> registry;
};

SystemInfoState& state() {
    static SystemInfoState s;
    return s;
}

std::string lower(const std::string& text) {
    std::string out = text;
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Where a test's value is kept: key path "\\" value name, both lower case.
std::string registryPath(const std::string& key, const std::string& name) { return lower(key) + "\\" + lower(name); }

RegistryValue dwordValue(u32 value) {
    RegistryValue v;
    v.type = REG_DWORD;
    v.bytes.resize(4);
    std::memcpy(v.bytes.data(), &value, 4);
    return v;
}

// The first processor's speed in MHz: its maximum frequency where the
// kernel reports one, else the speed /proc/cpuinfo shows.
std::optional<u32> processorMHz() {
    {
        std::ifstream in("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
        unsigned long khz = 0;
        // The kernel reports kilohertz here, so 3600000 gives 3600.
        if (in >> khz && khz > 0) return static_cast<u32>(khz / 1000);
    }
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu MHz", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        // Whole megahertz: the digits before the decimal point, read without
        // the C locale.
        u32 mhz = 0;
        bool any = false;
        // For "cpu MHz : 2893.202" the blank after the colon is skipped, the digits build 2893 and
        // the point ends the loop.
        for (size_t i = colon + 1; i < line.size(); ++i) {
            const char c = line[i];
            if (c == ' ' || c == '\t') {
                if (any) break;
                continue;
            }
            if (c < '0' || c > '9') break;
            mhz = mhz * 10 + static_cast<u32>(c - '0');
            any = true;
            // Stopping here also keeps the next multiplication by ten well inside u32.
            if (mhz > 1000000) return std::nullopt;
        }
        if (any) return mhz;
        break;
    }
    return std::nullopt;
}

// A value as the layer answers it: a test's, else the system's.
std::optional<RegistryValue> findValue(SystemInfoState& s, const std::string& key, const std::string& name) {
    // Stored entries come first, so a hidden one masks the processor speed as well. Key and name
    // must already be lower case for the comparison below.
    auto it = s.registry.find(registryPath(key, name));
    if (it != s.registry.end()) {
        if (it->second.hidden) return std::nullopt;
        return it->second;
    }
    if (key == kProcessorKey && name == "~mhz") {
        if (auto mhz = processorMHz()) return dwordValue(*mhz);
    }
    return std::nullopt;
}

// The processor key exists even when its value is hidden. Any other key exists only while a
// visible value lies at or below it; the trailing backslash keeps "soft" from matching
// "software\x".
bool keyExists(SystemInfoState& s, const std::string& key) {
    if (key == kProcessorKey) return true;
    const std::string prefix = key + "\\";
    for (const auto& [path, value] : s.registry) {
        if (!value.hidden && path.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Moves the caller's pointer past the digits, and gives 0 without moving it when there are none.
u32 parseNumber(const char*& p) {
    u32 n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + static_cast<u32>(*p - '0');
        ++p;
    }
    return n;
}

OSVERSIONINFOEXA systemVersion() {
    OSVERSIONINFOEXA info;
    info.dwPlatformId = VER_PLATFORM_LINUX;
    utsname names{};
    if (uname(&names) != 0) return info;
    const char* p = names.release;
    info.dwMajorVersion = parseNumber(p);
    // The increment steps over the dot: "6.8.0-45-generic" gives 6, 8 and 0, and the rest is read
    // only as text.
    if (*p == '.') info.dwMinorVersion = parseNumber(++p);
    if (*p == '.') info.dwBuildNumber = parseNumber(++p);
    const std::string text = std::string(names.release) + " " + names.machine;
    // Cuts the text to 127 bytes so the terminating zero fits.
    const size_t length = text.size() < sizeof(info.szCSDVersion) - 1 ? text.size() : sizeof(info.szCSDVersion) - 1;
    std::memcpy(info.szCSDVersion, text.data(), length);
    info.szCSDVersion[length] = 0;
    return info;
}

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &localMachine;

bool GetVersionExA(OSVERSIONINFOEXA* info) {
    if (!info) return false;
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    const bool extended = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA);
    // Only two sizes are accepted: 148 bytes for the basic record (five u32 fields and 128
    // characters) and 156 for the extended one.
    if (!extended && info->dwOSVersionInfoSize != kBasicVersionInfoSize) return false;
    if (extended && s.version && !s.extendedAvailable) return false;
    const OSVERSIONINFOEXA answer = s.version ? *s.version : systemVersion();
    // Saved because copying the whole record below overwrites the caller's size field.
    const u32 size = info->dwOSVersionInfoSize;
    if (extended) {
        *info = answer;
    } else {
        // A basic caller's buffer may end after szCSDVersion, so the fields beyond it must not be
        // written.
        info->dwMajorVersion = answer.dwMajorVersion;
        info->dwMinorVersion = answer.dwMinorVersion;
        info->dwBuildNumber = answer.dwBuildNumber;
        info->dwPlatformId = answer.dwPlatformId;
        std::memcpy(info->szCSDVersion, answer.szCSDVersion, sizeof(info->szCSDVersion));
    }
    info->dwOSVersionInfoSize = size;
    return true;
}

bool GetProductInfo(u32, u32, u32, u32, u32* productType) {
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    if (!s.productType || !productType) return false;
    *productType = *s.productType;
    return true;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    *status = MEMORYSTATUS();
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // A unit of 0 is taken as bytes; otherwise the counts are multiples of it.
        const u64 unit = info.mem_unit ? info.mem_unit : 1;
        status->dwTotalPhys = static_cast<u64>(info.totalram) * unit;
        status->dwAvailPhys = static_cast<u64>(info.freeram) * unit;
        status->dwTotalPageFile = static_cast<u64>(info.totalswap) * unit;
        status->dwAvailPageFile = static_cast<u64>(info.freeswap) * unit;
    }
    // Memory the system can hand out without swapping, cache included.
    std::ifstream in("/proc/meminfo");
    std::string label;
    u64 kb = 0;
    std::string unitText;
    // Each line is read as label, number and unit. Reading stops at the first line of another
    // shape, and the free memory from sysinfo then stands.
    while (in >> label >> kb >> unitText) {
        if (label == "MemAvailable:") {
            status->dwAvailPhys = kb * 1024u;
            break;
        }
    }
    if (status->dwTotalPhys) {
        // With 16 GiB in total and 4 GiB available this gives 100 - 25 = 75 percent.
        status->dwMemoryLoad = static_cast<u32>(100 - status->dwAvailPhys * 100 / status->dwTotalPhys);
    }
}

// On success the caller owns the new key and must pass it to RegCloseKey; on failure a non-null
// result is set to null.
s32 RegOpenKeyExA(HKEY root, const c8* subKey, u32, u32, HKEY* result) {
    if (!result) return ERROR_FILE_NOT_FOUND;
    *result = nullptr;
    if (root != HKEY_LOCAL_MACHINE || !subKey) return ERROR_FILE_NOT_FOUND;
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    const std::string key = lower(subKey);
    if (!keyExists(s, key)) return ERROR_FILE_NOT_FOUND;
    *result = new RegistryKey{key};
    return ERROR_SUCCESS;
}

s32 RegQueryValueExA(HKEY key, const c8* name, u32*, u32* type, u8* data, u32* size) {
    if (!key || key == HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    const std::optional<RegistryValue> value = findValue(s, key->path, lower(name ? name : ""));
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    const u32 needed = static_cast<u32>(value->bytes.size());
    if (!size) return data ? ERROR_MORE_DATA : ERROR_SUCCESS;
    // The needed size is reported and data stays untouched, so the caller can retry with a larger
    // buffer. Passing null data with a size asks for the length alone.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, value->bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

s32 RegCloseKey(HKEY key) {
    // Null and the root are accepted and ignored; any other key is freed and must not be used
    // again.
    if (key && key != HKEY_LOCAL_MACHINE) delete key;
    return ERROR_SUCCESS;
}

namespace platform {

void setVersionInfo(const OSVERSIONINFOEXA& info, bool extendedAvailable) {
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    s.version = info;
    s.extendedAvailable = extendedAvailable;
}

void setProductInfo(std::optional<u32> productType) {
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    s.productType = productType;
}

void setRegistryDword(const std::string& key, const std::string& name, u32 value) {
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    s.registry[registryPath(key, name)] = dwordValue(value);
}

void setRegistryText(const std::string& key, const std::string& name, const std::string& value) {
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    RegistryValue v;
    v.type = REG_SZ;
    v.bytes.assign(value.begin(), value.end());
    // The stored zero counts toward the size, so "abc" is four bytes.
    v.bytes.push_back(0);
    s.registry[registryPath(key, name)] = v;
}

// Replaces any value stored under the same name; a later set call or resetSystemInfo lifts the
// hiding.
void hideRegistryValue(const std::string& key, const std::string& name) {
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    RegistryValue v;
    v.hidden = true;
    s.registry[registryPath(key, name)] = v;
}

// Keys still open stay usable, since they hold only a path and each query looks its value up
// afresh.
void resetSystemInfo() {
    SystemInfoState& s = state();
    std::lock_guard guard(s.lock);
    s.version.reset();
    s.extendedAvailable = true;
    s.productType.reset();
    s.registry.clear();
}

}  // namespace platform
}  // namespace kyr
