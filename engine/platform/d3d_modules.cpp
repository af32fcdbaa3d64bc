// The Direct3D modules setting: registers the software devices' entry
// points under their module names and makes the modules loadable or not.
#include "engine/platform/d3d_modules.h"

#include "engine/platform/d3d_soft_entry.h"
#include "engine/platform/module_services.h"
#include "engine/platform/test_control.h"

namespace kyr::platform {

namespace {

void registerEntryPoints() {
    static const bool registered = [] {
        bool ok = registerModuleSymbol(kD3D9ModuleName, "Direct3DCreate9",
                                       reinterpret_cast<void*>(&softd3d::createDirect3D9));
        ok = registerModuleSymbol(kD3D8ModuleName, "Direct3DCreate8",
                                  reinterpret_cast<void*>(&softd3d::createDirect3D8)) && ok;
        ok = registerModuleSymbol(kD3DX9ModuleName, "D3DXAssembleShader",
                                  reinterpret_cast<void*>(&softd3d::d3dxAssembleShader)) && ok;
        ok = registerModuleSymbol(kD3DX9ModuleName, "D3DXCompileShader",
                                  reinterpret_cast<void*>(&softd3d::d3dxCompileShader)) && ok;
        return ok;
    }();
    (void)registered;
}

}  // namespace

void setDirect3DModulesPresent(bool present) {
    registerEntryPoints();
    setModulePresent(kD3D9ModuleName, present);
    setModulePresent(kD3D8ModuleName, present);
    setModulePresent(kD3DX9ModuleName, present);
}

bool direct3DModulesPresent() { return isModulePresent(kD3D9ModuleName) && isModulePresent(kD3D8ModuleName); }

void setD3DXModulePresent(bool present) {
    registerEntryPoints();
    setModulePresent(kD3DX9ModuleName, present);
}

bool d3dxModulePresent() { return isModulePresent(kD3DX9ModuleName); }

}  // namespace kyr::platform
