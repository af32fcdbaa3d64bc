// The Direct3D 9 driver on the platform layer's software device
// (d3d_driver_fixture.h), with the D3DX lookups forgotten around each test.
#pragma once

#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/d3d9/d3d9_shader_renderers.h"
#include "engine/video/d3d9/d3d9_texture.h"
#include "tests/video/d3d9/d3d_driver_fixture.h"

namespace kyr::test {

// Gives the shared D3DDriverTest template what differs for this driver: its types, the log lines
// to expect and the calls that create, register and query it. All members are static or type
// names, so the struct is used as a template argument and holds no state.
struct D3D9Version {
    using Driver = CD3D9Driver;
    using Texture = CD3D9Texture;
    using Api = D3D9Api;
    static constexpr const char* kName = "Direct3D9";
    static constexpr const char* kModuleMissingLine = "ERR: Error, could not load d3d9.dll.";
    static constexpr const char* kNoDisplayModeLine = "ERR: Could not get Adapter Display mode.";
    static constexpr const char* kNoDeviceLine = "ERR: Was not able to create DIRECT3D9 device.";
    static constexpr const char* kResettingLine = "INF: Resetting D3D9 device.";
    static IGraphicsDriver* create(const DeviceCreationRecord& record, CFileSystem* fileSystem) {
        return createDirect3D9Driver(record, fileSystem);
    }
    static void registerFactory() { registerDirect3D9Factory(); }
    // Without this, a lookup result kept from one test would decide whether shaders work in the
    // next.
    static void forgetModuleState() { d3d9::forgetShaderFunctions(); }
    static DWORD samplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type) {
        // Starts at 0 so that there is a defined value to return even if the call, whose result is
        // ignored, writes none.
        DWORD value = 0;
        (void)device->GetSamplerState(sampler, type, &value);
        return value;
    }
};

using D3D9Test = D3DDriverTest<D3D9Version>;

}  // namespace kyr::test
