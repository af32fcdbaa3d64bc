// The Direct3D 8 driver on the platform layer's software device
// (d3d9/d3d_driver_fixture.h).
#pragma once

#include "engine/video/d3d8/d3d8_driver.h"
#include "engine/video/d3d8/d3d8_texture.h"
#include "tests/video/d3d9/d3d_driver_fixture.h"

namespace kyr::test {

struct D3D8Version {
    using Driver = CD3D8Driver;
    using Texture = CD3D8Texture;
    using Api = D3D8Api;
    static constexpr const char* kName = "Direct3D8";
    static constexpr const char* kModuleMissingLine = "ERR: Error, could not load d3d8.dll.";
    static constexpr const char* kNoDisplayModeLine = "ERR: Error: Could not get Adapter Display mode.";
    static constexpr const char* kNoDeviceLine = "ERR: Was not able to create Direct3D8 device.";
    static constexpr const char* kResettingLine = "INF: Resetting D3D8 device.";
    static IGraphicsDriver* create(const DeviceCreationRecord& record, CFileSystem* fileSystem) {
        return createDirect3D8Driver(record, fileSystem);
    }
    static void registerFactory() { registerDirect3D8Factory(); }
    // The older driver assembles its shaders in the program: no module
    // lookups to forget.
    static void forgetModuleState() {}
    // The older device keeps its sampler states among the stage states.
    static DWORD samplerState(IDirect3DDevice8* device, DWORD sampler, D3DSAMPLERSTATETYPE type) {
        DWORD value = 0;
        D3DTEXTURESTAGESTATETYPE stageState;
        if (D3D8Api::stageStateOf(type, &stageState)) (void)device->GetTextureStageState(sampler, stageState, &value);
        return value;
    }
};

using D3D8Test = D3DDriverTest<D3D8Version>;

}  // namespace kyr::test
