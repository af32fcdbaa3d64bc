// Whether the layer's Direct3D modules are there to be loaded: "d3d9.dll"
// with "Direct3DCreate9", "d3d8.dll" with "Direct3DCreate8", and the D3DX
// shader module "d3dx9_30.dll" with "D3DXAssembleShader" and
// "D3DXCompileShader". They are absent unless set present, so on this
// system the game's fallback from Direct3D goes on to OpenGL; tests (and
// anyone who wants the software devices) switch them on. The modules are
// found through LoadLibraryA/GetProcAddress of module_services.h by name
// only.
#pragma once

#include "engine/core/types.h"

namespace kyr::platform {

inline constexpr const c8* kD3D9ModuleName = "d3d9.dll";
inline constexpr const c8* kD3D8ModuleName = "d3d8.dll";
inline constexpr const c8* kD3DX9ModuleName = "d3dx9_30.dll";

// The setting: both Direct3D modules and the D3DX module together. Absent
// modules have no entry points registered, present ones have the software
// devices' (setting a module present through module_services alone gives
// a module without them).
void setDirect3DModulesPresent(bool present);
[[nodiscard]] bool direct3DModulesPresent();

// The D3DX module alone, so that the Direct3D 9 device can be present
// without the shader functions.
void setD3DXModulePresent(bool present);
[[nodiscard]] bool d3dxModulePresent();

}  // namespace kyr::platform
