// Modules of the platform layer, shaped as the engine loads them: a module
// is found by its bare name among the modules the layer provides, never
// read from a file, so no path (the program's folder, the current folder)
// can put foreign code into the process.
//
// Implements: LoadLibraryA, GetProcAddress and FreeLibrary over a table of
// provided modules; names compare without case and a name with a folder in
// it is refused. "DBGHELP.DLL" (the crash dump writer) is present; the
// Direct3D modules ("d3d9.dll", "d3d8.dll", "d3dx9_43.dll", "d3dx8.dll")
// are known but absent until made present, and their code registers its
// entry points when it exists.
#pragma once

#include "engine/core/types.h"

#include <string>

namespace kyr {

struct ModuleEntry;
using ModuleHandle = const ModuleEntry*;

// Null when the module is not provided or not present (last error
// ERROR_MOD_NOT_FOUND). Safe inside a signal handler.
[[nodiscard]] ModuleHandle LoadLibraryA(const c8* name);
// Null when the module has no such entry point (ERROR_PROC_NOT_FOUND).
[[nodiscard]] void* GetProcAddress(ModuleHandle module, const c8* name);
bool FreeLibrary(ModuleHandle module);

namespace platform {

// Adds (or replaces) an entry point of a provided module; the module is
// made known when it was not. False when the table is full.
bool registerModuleSymbol(const std::string& module, const std::string& symbol, void* address);
[[nodiscard]] bool isModulePresent(const std::string& name);

}  // namespace platform
}  // namespace kyr
