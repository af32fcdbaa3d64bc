// Shared inside the layer's software Direct3D devices: the controlled
// adapter, capabilities, call counting and arranged failures, the lost
// device state, the presented pictures, and the counted objects both
// device generations are built from.
#pragma once

#include "engine/platform/d3d9_api.h"
#include "engine/platform/d3d_soft_raster.h"
#include "engine/platform/d3d_soft_surface.h"
#include "engine/platform/d3d_test_control.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kyr::softd3d {

using platform::d3d::D3DCall;

// Counts the call; true (with the code to answer) when it is to fail.
[[nodiscard]] bool failCall(D3DCall call, HRESULT* code);

[[nodiscard]] const platform::d3d::SoftAdapter& adapter();
[[nodiscard]] D3DCAPS makeCaps();
[[nodiscard]] D3DDISPLAYMODE desktopMode();
[[nodiscard]] HRESULT checkDeviceFormat(UINT adapterIndex, D3DDEVTYPE type, DWORD usage, D3DRESOURCETYPE resource,
                                        D3DFORMAT format);
[[nodiscard]] HRESULT checkDepthStencilMatch(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT depth);
[[nodiscard]] HRESULT checkMultiSample(UINT adapterIndex, D3DDEVTYPE type, D3DMULTISAMPLE_TYPE samples,
                                       DWORD* quality);
[[nodiscard]] bool textureFormatRefused(D3DFORMAT format);
[[nodiscard]] bool backBufferFormatUsable(D3DFORMAT format);
void fillIdentifier(D3DADAPTER_IDENTIFIER* identifier);

// The lost-device cycle: a device made (or reset) before the latest loss
// must be reset once the devices are restored.
[[nodiscard]] bool devicesLost();
[[nodiscard]] u64 lossEpoch();
// Every n-th raster status is in the vertical blank.
[[nodiscard]] bool nextRasterInVerticalBlank();

// The front buffer: what the last Present showed, and where on the
// screen (the window's client origin). Rows of 32-bit 0x??RRGGBB pixels,
// pitch bytes apart; the top byte is not shown.
// A frame presented straight after a clear is one colour, which is shown
// without rows.
struct FrontBuffer {
    s32 width = 0;
    s32 height = 0;
    s32 screenX = 0;
    s32 screenY = 0;
    u32 pitch = 0;
    std::vector<u8> bytes;
    bool solid = false;
    u32 solidColour = 0;

    [[nodiscard]] u32 at(s32 x, s32 y) const {
        if (solid) return solidColour | 0xFF000000u;
        u32 v;
        std::memcpy(&v, bytes.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4, 4);
        return v | 0xFF000000u;
    }
};
void storeWindowlessImage(const FrontBuffer& image);

// Shows the front buffer in a window's client area, scaled to destRect (or
// the whole client area); false when there is no such window.
bool showInWindow(WindowHandle window, const FrontBuffer& image, const RECT* destRect);

// Copies the front buffer onto a display-sized A8R8G8B8 surface at its
// screen place, the rest black.
void copyFrontBuffer(const FrontBuffer& front, SurfaceData& dest);

// Makes a rectangle of a surface the front buffer (its screen place left as
// it was). With take, a whole 32-bit surface hands its pixels over and gets
// the front buffer's old ones, as a discarding swap may do.
void pictureOf(SurfaceData& surface, const RECT& rect, bool take, FrontBuffer* picture);

// Size of a window's client area; false for an unknown window.
bool clientSize(WindowHandle window, u32* width, u32* height);

// ---- Counted objects ----

// The device an object was made by, cleared when the device goes, so
// objects that outlive it answer GetDevice with a failure instead of
// reaching a dead device.
template <class DeviceInterface>
struct DeviceLink {
    DeviceInterface* device = nullptr;
    // Objects of the default pool the device made that are alive: a reset
    // is refused while there are any, as Direct3D has it.
    u32 defaultPoolObjects = 0;
};

// Reference counting for the objects of both generations; a created object
// comes with one reference.
template <class Interface>
class Counted : public Interface {
public:
    UINT AddRef() override { return ++refs_; }
    UINT Release() override {
        const UINT left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ~Counted() override = default;

private:
    UINT refs_ = 1;
};

// A shader text run through the assembler or compiler: its code tokens
// (version first, end token last) and, for compiled texts, its constants.
struct ShaderConstant {
    std::string name;
    D3DXREGISTER_SET set = D3DXRS_FLOAT4;
    u32 registerIndex = 0;
    u32 registerCount = 1;
    D3DXPARAMETER_CLASS parameterClass = D3DXPC_VECTOR;
    D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
    u32 rows = 1;
    u32 columns = 4;
    u32 elements = 1;
    std::vector<f32> defaults;
};

struct ShaderBuild {
    bool ok = false;
    std::vector<DWORD> code;
    std::string errors;
    std::vector<ShaderConstant> constants;
};

[[nodiscard]] ShaderBuild assembleShader(const c8* text, UINT length);
[[nodiscard]] ShaderBuild compileShader(const c8* text, UINT length, const c8* function, const c8* profile);

// Tokens a shader may have; longer code is refused.
inline constexpr u32 kMaxShaderTokens = 1u << 16;
// The code of a shader handed to a device: version token first, end token
// within kMaxShaderTokens; false otherwise.
[[nodiscard]] bool readShaderCode(const DWORD* function, bool pixel, std::vector<DWORD>* code);
inline constexpr DWORD kShaderEndToken = 0x0000FFFFu;

// Shader constant registers the devices keep.
inline constexpr u32 kVertexShaderConstants = 256;
inline constexpr u32 kPixelShaderConstants = 224;

class SoftBuffer final : public Counted<ID3DXBuffer> {
public:
    explicit SoftBuffer(std::vector<u8> bytes) : bytes_(std::move(bytes)) {}
    void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<u8> bytes_;
};

[[nodiscard]] ID3DXBuffer* makeTextBuffer(const std::string& text);
[[nodiscard]] ID3DXBuffer* makeCodeBuffer(const std::vector<DWORD>& code);

}  // namespace kyr::softd3d
