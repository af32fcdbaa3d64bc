// The table of modules the layer provides. Fixed storage and atomics only,
// so the crash handler can look a module up inside a signal handler.
#include "engine/platform/module_services.h"

#include "engine/platform/crash_services.h"
#include "engine/platform/last_error.h"
#include "engine/platform/test_control.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace kyr {

namespace {
constexpr std::size_t kMaxModules = 16;
constexpr std::size_t kMaxSymbols = 64;
constexpr std::size_t kMaxNameBytes = 64;
}  // namespace

// Entries are neither moved nor removed once added, so the pointer handed out as a ModuleHandle
// stays valid even after the module is marked absent.
struct ModuleEntry {
    char name[kMaxNameBytes] = {};
    std::atomic<bool> present{false};
    struct Symbol {
        char name[kMaxNameBytes] = {};
        std::atomic<void*> address{nullptr};
    } symbols[kMaxSymbols];
    std::atomic<u32> symbolCount{0};
};

namespace {

struct ModuleTable {
    std::mutex lock;  // for changes; lookups read the atomics
    ModuleEntry entries[kMaxModules];
    std::atomic<u32> count{0};

    ModuleTable() {
        add("DBGHELP.DLL", true);
        add("d3d9.dll", false);
        add("d3d8.dll", false);
        add("d3dx9_43.dll", false);
        add("d3dx8.dll", false);
        // Goes by index, so "DBGHELP.DLL" has to remain the first module added.
        addSymbol(entries[0], "MiniDumpWriteDump", reinterpret_cast<void*>(&MiniDumpWriteDump));
    }

    ModuleEntry* add(const char* name, bool present) {
        const u32 n = count.load();
        // The length must stay below the limit to leave room for the terminator: 63 bytes fit, 64
        // are refused.
        if (n >= kMaxModules || std::strlen(name) >= kMaxNameBytes) return nullptr;
        std::strcpy(entries[n].name, name);
        entries[n].present.store(present);
        // Stored last, because lookups take no lock: whoever reads n + 1 finds the name and the
        // present flag already filled in.
        count.store(n + 1);
        return &entries[n];
    }

    static bool addSymbol(ModuleEntry& module, const char* name, void* address) {
        const u32 n = module.symbolCount.load();
        // A known name gets its address replaced in place, so replacing still works when all 64
        // slots are taken.
        for (u32 i = 0; i < n; ++i) {
            if (std::strcmp(module.symbols[i].name, name) == 0) {
                module.symbols[i].address.store(address);
                return true;
            }
        }
        if (n >= kMaxSymbols || std::strlen(name) >= kMaxNameBytes) return false;
        std::strcpy(module.symbols[n].name, name);
        module.symbols[n].address.store(address);
        module.symbolCount.store(n + 1);
        return true;
    }
};

ModuleTable& table() {
    static ModuleTable instance;
    return instance;
}

// Folds only ASCII letters and does not depend on the locale: "d3d9.dll" equals "D3D9.DLL".
bool sameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 'a' + 'A');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

ModuleEntry* find(const char* name) {
    ModuleTable& t = table();
    const u32 n = t.count.load();
    for (u32 i = 0; i < n; ++i) {
        if (sameName(t.entries[i].name, name)) return &t.entries[i];
    }
    return nullptr;
}

}  // namespace

ModuleHandle LoadLibraryA(const c8* name) {
    s64 code = 0;
    // Taken before the name is looked at, so an arranged failure is used up even by a call that
    // would have failed anyway.
    if (platform::takeFailure(platform::PlatformCall::LoadLibrary, &code)) {
        SetLastError(static_cast<u32>(code));
        return nullptr;
    }
    if (!name || std::strchr(name, '/') || std::strchr(name, '\\')) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ModuleEntry* module = find(name);
    // A module that is known but absent gives the same error as an unknown one.
    if (!module || !module->present.load()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return module;
}

void* GetProcAddress(ModuleHandle module, const c8* name) {
    if (!module || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const u32 n = module->symbolCount.load();
    for (u32 i = 0; i < n; ++i) {
        // Symbol names compare with case, unlike module names.
        if (std::strcmp(module->symbols[i].name, name) == 0) {
            void* address = module->symbols[i].address.load();
            // A symbol registered with a null address counts as not found, so registering null
            // withdraws an entry point.
            if (address) return address;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// Nothing is counted or released; the entry belongs to the table and the handle keeps working.
bool FreeLibrary(ModuleHandle module) { return module != nullptr; }

namespace platform {

bool registerModuleSymbol(const std::string& module, const std::string& symbol, void* address) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    ModuleEntry* entry = find(module.c_str());
    // A module first made known here starts absent: its symbols can be registered, but
    // LoadLibraryA refuses it until setModulePresent turns it on.
    if (!entry) entry = t.add(module.c_str(), false);
    if (!entry) return false;
    return ModuleTable::addSymbol(*entry, symbol.c_str(), address);
}

bool isModulePresent(const std::string& name) {
    const ModuleEntry* entry = find(name.c_str());
    return entry && entry->present.load();
}

void setModulePresent(const std::string& name, bool present) {
    ModuleTable& t = table();
    std::lock_guard guard(t.lock);
    ModuleEntry* entry = find(name.c_str());
    if (!entry) entry = t.add(name.c_str(), present);
    // Needed for an entry that existed before; when the table is full or the name too long, entry
    // is null and nothing changes.
    if (entry) entry->present.store(present);
}

}  // namespace platform
}  // namespace kyr
