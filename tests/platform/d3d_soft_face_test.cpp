// What the software Direct3D device does alike behind both of its faces
// ("d3d9.dll" and "d3d8.dll"), each test run against both: creation
// refusals, the reset refused while objects hold the default pool or the
// swap chain, the lost-device cycle, and the adapter's answers. What a face does its own way is
// tested in d3d_soft_device_test.cpp and d3d_soft_older_device_test.cpp.
#include "engine/platform/d3d8_api.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/platform/module_services.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace kyr {
namespace {

// The height differs from the width, so a swap of the two would show up where the presented
// image's size is compared.
constexpr u32 kWidth = 8;
constexpr u32 kHeight = 4;

// The calls whose shape differs between the faces.
struct Face9 {
    using Direct3D = IDirect3D9;
    using Device = IDirect3DDevice9;
    using Surface = IDirect3DSurface9;
    using Texture = IDirect3DTexture9;
    using Present = D3DPRESENT_PARAMETERS;
    // The entry point is looked up at run time, so the modules have to be switched on first, as
    // SetUp does. If the export isn't found the result is null, which SetUp's assertion turns into
    // a test failure.
    static Direct3D* createInterface() {
        auto create = reinterpret_cast<Direct3DCreate9Function>(
            GetProcAddress(LoadLibraryA("d3d9.dll"), "Direct3DCreate9"));
        return create ? create(D3D_SDK_VERSION_9) : nullptr;
    }
    // The level count is fixed at 1, and the trailing null is the shared handle that only this
    // face's call takes. Results come back unchecked, so a test can expect a refusal as easily as
    // a success.
    static HRESULT createTexture(Device* d, UINT w, UINT h, DWORD usage, D3DFORMAT f, D3DPOOL pool, Texture** t) {
        return d->CreateTexture(w, h, 1, usage, f, pool, t, nullptr);
    }
    static HRESULT getRenderTarget(Device* d, Surface** s) { return d->GetRenderTarget(0, s); }
    // The first zero picks the swap chain and the second the back buffer; the other face has no
    // swap chain argument.
    static HRESULT getBackBuffer(Device* d, Surface** s) {
        return d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, s);
    }
};

// Repeats the member names and signatures of Face9 exactly, because the typed tests reach either
// face through TypeParam. A call added to one struct needs its counterpart in the other, or the
// tests that use it won't compile for both.
struct Face8 {
    using Direct3D = IDirect3D8;
    using Device = IDirect3DDevice8;
    using Surface = IDirect3DSurface8;
    using Texture = IDirect3DTexture8;
    using Present = D3DPRESENT_PARAMETERS8;
    static Direct3D* createInterface() {
        auto create = reinterpret_cast<Direct3DCreate8Function>(
            GetProcAddress(LoadLibraryA("d3d8.dll"), "Direct3DCreate8"));
        return create ? create(D3D_SDK_VERSION_8) : nullptr;
    }
    static HRESULT createTexture(Device* d, UINT w, UINT h, DWORD usage, D3DFORMAT f, D3DPOOL pool, Texture** t) {
        return d->CreateTexture(w, h, 1, usage, f, pool, t);
    }
    static HRESULT getRenderTarget(Device* d, Surface** s) { return d->GetRenderTarget(s); }
    static HRESULT getBackBuffer(Device* d, Surface** s) { return d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, s); }
};

// Gives each test a live interface and a windowed device with an automatic depth buffer. Because
// the base depends on Face, test bodies must reach these members through this->.
template <class Face>
class SoftFaceTest : public ::testing::Test {
protected:
    // The modules are made present before the interface is created, since creation loads them. A
    // failed assertion leaves the later pointers null, which TearDown allows for.
    void SetUp() override {
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
        d3d_ = Face::createInterface();
        ASSERT_NE(d3d_, nullptr);
        parameters_.BackBufferWidth = kWidth;
        parameters_.BackBufferHeight = kHeight;
        parameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters_.BackBufferCount = 1;
        parameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters_.Windowed = 1;
        parameters_.EnableAutoDepthStencil = 1;
        parameters_.AutoDepthStencilFormat = D3DFMT_D16;
        // CreateDevice takes a writable pointer, so it gets a copy. The tests can then start from
        // parameters_ as they were filled in here.
        typename Face::Present pp = parameters_;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, kNoWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
    }

    // GoogleTest runs this even after SetUp has failed, hence the null checks. The device goes
    // before the interface, and each count must reach zero, so a test that leaks a reference to
    // either one fails here.
    void TearDown() override {
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) {
            EXPECT_EQ(d3d_->Release(), 0u);
        }
        platform::setDirect3DModulesPresent(false);
        platform::d3d::resetSoftDirect3D();
    }

    typename Face::Direct3D* d3d_ = nullptr;
    typename Face::Device* device_ = nullptr;
    typename Face::Present parameters_;
};

class FaceNames {
public:
    // GoogleTest passes the type's index, which isn't needed; the returned name becomes part of
    // the test's name and tells the two runs apart in a report.
    template <class Face>
    static std::string GetName(int) {
        return std::is_same_v<Face, Face9> ? "d3d9" : "d3d8";
    }
};

using Faces = ::testing::Types<Face9, Face8>;
TYPED_TEST_SUITE(SoftFaceTest, Faces, FaceNames);

TYPED_TEST(SoftFaceTest, DevicesAreRefusedForAnotherAdapterOrWithoutOneVertexProcessing) {
    struct Case {
        const char* name;
        UINT adapter;
        D3DDEVTYPE type;
        DWORD flags;
    };
    // Each row departs from an accepted creation in one respect only, so a wrong answer points to
    // that argument. The vertex processing flags are refused both when none is given and when two
    // are combined.
    const Case cases[] = {
        {"second adapter", 1, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"reference device", 0, static_cast<D3DDEVTYPE>(2), D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"no vertex processing", 0, D3DDEVTYPE_HAL, 0},
        {"two vertex processings", 0, D3DDEVTYPE_HAL,
         D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typename TypeParam::Present pp = this->parameters_;
        // Any pointer the caller left there is overwritten with null.
        typename TypeParam::Device* device = this->device_;
        EXPECT_EQ(this->d3d_->CreateDevice(c.adapter, c.type, kNoWindow, c.flags, &pp, &device), D3DERR_INVALIDCALL);
        EXPECT_EQ(device, nullptr);
    }
    // With valid arguments and nowhere to store the device, the call must still be refused.
    typename TypeParam::Present pp = this->parameters_;
    EXPECT_EQ(this->d3d_->CreateDevice(0, D3DDEVTYPE_HAL, kNoWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, nullptr),
              D3DERR_INVALIDCALL);
    typename TypeParam::Device* device = nullptr;
    // The armed failure replaces the outcome of a creation whose arguments ask for nothing refused
    // above, and its code must reach the caller unchanged. The device pointer must stay null.
    platform::d3d::failNextCall(platform::d3d::D3DCall::CreateDevice, E_OUTOFMEMORY);
    EXPECT_EQ(this->d3d_->CreateDevice(0, D3DDEVTYPE_HAL, kNoWindow, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &device),
              E_OUTOFMEMORY);
    EXPECT_EQ(device, nullptr);
}

TYPED_TEST(SoftFaceTest, ResetIsRefusedWhileDefaultPoolObjectsOrSwapChainSurfacesAreHeld) {
    auto* device = this->device_;
    typename TypeParam::Present pp = this->parameters_;
    typename TypeParam::Texture* managed = nullptr;
    ASSERT_EQ(TypeParam::createTexture(device, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    // The managed texture is still held here, so this success shows that managed objects don't
    // block a reset.
    ASSERT_EQ(device->Reset(&pp), D3D_OK);

    typename TypeParam::Texture* target = nullptr;
    ASSERT_EQ(TypeParam::createTexture(device, 4, 4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // The count must reach zero, as a target kept alive by another reference would make the next
    // reset fail for the wrong reason.
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);

    // The three surfaces the device itself owns are taken one at a time. Each is released before
    // the next is fetched, so each refusal is caused by that surface alone.
    typename TypeParam::Surface* held = nullptr;
    ASSERT_EQ(TypeParam::getRenderTarget(device, &held), D3D_OK);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    held->Release();
    ASSERT_EQ(TypeParam::getBackBuffer(device, &held), D3D_OK);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    held->Release();
    // This surface exists because SetUp asks for an automatic depth buffer.
    ASSERT_EQ(device->GetDepthStencilSurface(&held), D3D_OK);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    held->Release();
    // All three surfaces are back with the device while the managed texture is still held, so the
    // refusals left no lasting mark.
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    managed->Release();
}

TYPED_TEST(SoftFaceTest, LostDeviceIsResetOnceRestoredWithItsStatesPutBack) {
    auto* device = this->device_;
    typename TypeParam::Texture* managed = nullptr;
    ASSERT_EQ(TypeParam::createTexture(device, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    D3DLOCKED_RECT locked;
    // The texture is a single texel, so one 32-bit write fills it and the pitch doesn't matter.
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<u32*>(locked.pBits) = 0xFF445566u;
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
    // This differs from a new device's culling mode, so the check after the reset can tell a
    // restored state from an untouched one.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    platform::d3d::loseDevices();
    typename TypeParam::Present pp = this->parameters_;
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, kNoWindow, nullptr), D3DERR_DEVICELOST);
    // Reset can't bring the device back while it is still lost; that has to wait until
    // restoreDevices has been called.
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    // A frame while lost succeeds and shows nothing.
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);

    platform::d3d::restoreDevices();
    // Restoring only makes a reset possible. Until Reset succeeds the device reports that it needs
    // one, and Present goes on answering that the device is lost.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, kNoWindow, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // Every state is a new device's; the managed texture kept its texels.
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<const u32*>(locked.pBits), 0xFF445566u);
    managed->UnlockRect(0);
    managed->Release();

    // Clearing and presenting after the reset proves that the device draws again, at the size
    // given in the reset parameters.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF010203u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, kNoWindow, nullptr), D3D_OK);
    s32 w = 0, h = 0;
    std::vector<u32> pixels;
    ASSERT_TRUE(platform::d3d::getLastPresentedImage(&w, &h, &pixels));
    EXPECT_EQ(w, static_cast<s32>(kWidth));
    EXPECT_EQ(h, static_cast<s32>(kHeight));
    EXPECT_EQ(pixels.back(), 0xFF010203u);
}

// The adapter is replaced after SetUp has created the interface and the device, so both must
// consult the current settings instead of what held at their creation.
TYPED_TEST(SoftFaceTest, AdapterAnswersFollowTheControlledAdapter) {
    platform::d3d::SoftAdapter adapter;
    adapter.vendorId = 0x1234;
    adapter.depthFormats = {D3DFMT_D16, D3DFMT_D24S8};
    adapter.depthStencilMatch = false;
    adapter.refusedTextureFormats = {D3DFMT_A8R8G8B8};
    platform::d3d::setAdapter(adapter);
    auto* d3d = this->d3d_;
    D3DADAPTER_IDENTIFIER id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(id.VendorId, 0x1234u);
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
    struct FormatCase {
        DWORD usage;
        D3DFORMAT format;
        HRESULT result;
    };
    // D24S8 is in the list of depth formats and D32 isn't; A8R8G8B8 is explicitly refused while
    // A1R5G5B5 isn't. The last row asks for a four-character code in place of an ordinary format.
    for (const FormatCase& c : {FormatCase{D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3D_OK},
                                FormatCase{D3DUSAGE_DEPTHSTENCIL, D3DFMT_D32, D3DERR_NOTAVAILABLE},
                                FormatCase{0, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
                                FormatCase{0, D3DFMT_A1R5G5B5, D3D_OK},
                                FormatCase{0, static_cast<D3DFORMAT>(kFourCCAlphaToCoverage), D3DERR_NOTAVAILABLE}}) {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, D3DRTYPE_SURFACE, c.format),
                  c.result)
            << c.format;
    }
    // D24S8 passed the format check above, so the refusal comes from the depthStencilMatch switch
    // alone.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    typename TypeParam::Texture* texture = nullptr;
    // A refused format is reported as not available by the query, but creating a texture with it
    // is an invalid call.
    EXPECT_EQ(TypeParam::createTexture(this->device_, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    // Capabilities pass through the hook, for the interface and the device.
    platform::d3d::setCapsHook([](D3DCAPS& caps) {
        caps.MaxTextureWidth = 256;
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    });
    D3DCAPS caps;
    ASSERT_EQ(this->device_->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    // Clearing the structure keeps the values of the device's answer from satisfying the check on
    // the interface's.
    caps = D3DCAPS();
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    // The format is accepted and both sides are powers of two, so the width of 512 against the
    // hooked limit of 256 is what gets this refused.
    EXPECT_EQ(TypeParam::createTexture(this->device_, 512, 4, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

}  // namespace
}  // namespace kyr
