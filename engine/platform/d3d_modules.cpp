// The Direct3D modules setting: registers the software devices' entry
// points under their module names and makes the modules loadable or not.
#include "engine/platform/d3d_modules.h"

#include "engine/platform/d3d_soft_entry.h"
#include "engine/platform/module_services.h"
#include "engine/platform/test_control.h"

namespace kyr::platform {

namespace {

// Absent modules have no entry points either, so nothing reaches a
// device through a module that is not there.
void registerD3D(bool present) {
    registerModuleSymbol(kD3D9ModuleName, "Direct3DCreate9",
                         present ? reinterpret_cast<void*>(&softd3d::createDirect3D9) : nullptr);
    registerModuleSymbol(kD3D8ModuleName, "Direct3DCreate8",
                         present ? reinterpret_cast<void*>(&softd3d::createDirect3D8) : nullptr);
    setModulePresent(kD3D9ModuleName, present);
    setModulePresent(kD3D8ModuleName, present);
}

void registerD3DX(bool present) {
    registerModuleSymbol(kD3DX9ModuleName, "D3DXAssembleShader",
                         present ? reinterpret_cast<void*>(&softd3d::d3dxAssembleShader) : nullptr);
    registerModuleSymbol(kD3DX9ModuleName, "D3DXCompileShader",
                         present ? reinterpret_cast<void*>(&softd3d::d3dxCompileShader) : nullptr);
    setModulePresent(kD3DX9ModuleName, present);
}

}  // namespace

void setDirect3DModulesPresent(bool present) {
    registerD3D(present);
    registerD3DX(present);
}

bool direct3DModulesPresent() { return isModulePresent(kD3D9ModuleName) && isModulePresent(kD3D8ModuleName); }

void setD3DXModulePresent(bool present) { registerD3DX(present); }

bool d3dxModulePresent() { return isModulePresent(kD3DX9ModuleName); }

}  // namespace kyr::platform
