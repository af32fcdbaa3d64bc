// Entry points of the layer's software Direct3D modules, registered under
// their module names by d3d_modules.cpp.
#pragma once

#include "engine/platform/d3d8_api.h"
#include "engine/platform/d3d9_api.h"

namespace kyr::softd3d {

// "Direct3DCreate9": null unless the SDK version is D3D_SDK_VERSION_9.
[[nodiscard]] IDirect3D9* createDirect3D9(UINT sdkVersion);
// "Direct3DCreate8": null unless the SDK version is D3D_SDK_VERSION_8.
[[nodiscard]] IDirect3D8* createDirect3D8(UINT sdkVersion);

// "D3DXAssembleShader" and "D3DXCompileShader" of the D3DX module.
HRESULT d3dxAssembleShader(const c8* data, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);
HRESULT d3dxCompileShader(const c8* data, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                          const c8* functionName, const c8* profile, DWORD flags, ID3DXBuffer** shader,
                          ID3DXBuffer** errors, ID3DXConstantTable** constantTable);

}  // namespace kyr::softd3d
