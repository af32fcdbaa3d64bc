// Shader material renderers of the Direct3D 9 driver and the D3DX lookups.
#include "engine/video/d3d9/d3d9_shader_renderers.h"

#include "engine/core/logger.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/module_services.h"
#include "engine/video/d3d9/d3d9_driver.h"

#include <cstring>

namespace kyr {

namespace d3d9 {

namespace {

// Process-wide, as the functions are: one lookup each.
struct ShaderFunctions {
    // The flags tell a lookup that failed apart from one not yet tried, since the pointer is null
    // in both cases.
    D3DXAssembleShaderFunction assemble = nullptr;
    D3DXCompileShaderFunction compile = nullptr;
    bool assembleFailed = false;
    bool compileFailed = false;
};

ShaderFunctions& shaderFunctions() {
    static ShaderFunctions functions;
    return functions;
}

// D3DX 9 of this version; the name is built as the library is looked up.
constexpr s32 kD3DXVersion = 30;

// Joins the pieces into the library name, so version 30 gives "d3dx9_30.dll". The module handle is
// not freed here, which keeps the returned address usable for as long as it is cached.
void* lookUp(const c8* function) {
    const stringc library = stringc("d3dx9_") + stringc(kD3DXVersion) + stringc(".dll");
    void* address = nullptr;
    if (ModuleHandle module = LoadLibraryA(library.c_str())) address = GetProcAddress(module, function);
    // One message covers both cases: the library did not load, or it loaded but does not export
    // the function.
    if (!address) {
        getLogger()->writeString(stringc("Could not load shader function ") + stringc(function) +
                                     stringc(" from dll, shaders disabled: ") + library,
                                 3);
    }
    return address;
}

}  // namespace

// Looks the function up on the first call and answers from the cache afterwards. A failed lookup
// is remembered too, so a missing library is searched for and logged once per function, not once
// per shader. Returns null when the function is unavailable, and callers must check for that.
D3DXAssembleShaderFunction assembleShaderFunction() {
    ShaderFunctions& f = shaderFunctions();
    if (!f.assemble && !f.assembleFailed) {
        f.assemble = reinterpret_cast<D3DXAssembleShaderFunction>(lookUp("D3DXAssembleShader"));
        f.assembleFailed = f.assemble == nullptr;
    }
    return f.assemble;
}

D3DXCompileShaderFunction compileShaderFunction() {
    ShaderFunctions& f = shaderFunctions();
    if (!f.compile && !f.compileFailed) {
        f.compile = reinterpret_cast<D3DXCompileShaderFunction>(lookUp("D3DXCompileShader"));
        f.compileFailed = f.compile == nullptr;
    }
    return f.compile;
}

// Clears the pointers and the failure flags together, so the next request searches the library
// again even after an earlier failure.
void forgetShaderFunctions() { shaderFunctions() = ShaderFunctions(); }

// Maps a target number to its profile string by position: 0 gives "vs_1_1", 3 gives "vs_3_0", and
// -1 or 4 gives null. The bound in the test must grow with the table.
const c8* vertexProfileOf(s32 target) {
    static constexpr const c8* kProfiles[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0"};
    return target >= 0 && target < 4 ? kProfiles[target] : nullptr;
}

// Works like the vertex lookup but with eight entries: 4 gives "ps_2_0", while 8 is out of range
// and gives null.
const c8* pixelProfileOf(s32 target) {
    static constexpr const c8* kProfiles[] = {"ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4",
                                              "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};
    return target >= 0 && target < 8 ? kProfiles[target] : nullptr;
}

}  // namespace d3d9

namespace {

// Takes the pointer by reference so that the caller's own variable is cleared. A null pointer is
// accepted, and releasing the same variable twice does nothing the second time.
template <typename T>
void releaseAs(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// A skipped call (no D3DX) answers success and hands back no buffers.
HRESULT assemble(const c8* text, ID3DXBuffer** code, ID3DXBuffer** errors) {
    *code = nullptr;
    *errors = nullptr;
    // Both outputs are already null here, so without D3DX the callers see no errors and no code,
    // and end in their "could not create" branch. They judge by the buffers and ignore the
    // returned HRESULT.
    D3DXAssembleShaderFunction function = d3d9::assembleShaderFunction();
    if (!function) return S_OK;
    return function(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, code, errors);
}

// Copies the text out, so the caller still owns the buffer and must release it. The buffer itself
// must not be null.
stringc bufferText(ID3DXBuffer* buffer) {
    const auto* text = static_cast<const c8*>(buffer->GetBufferPointer());
    const DWORD size = buffer->GetBufferSize();
    if (!text || size == 0) return stringc();
    // The text may or may not end in its own NUL.
    std::string copy(text, size);
    // Cuts at the first NUL: six bytes holding "error" and a NUL become five characters, and five
    // bytes without a NUL stay as they are.
    const size_t end = copy.find('\0');
    if (end != std::string::npos) copy.resize(end);
    return stringc(copy.c_str());
}

}  // namespace

// Stores the arguments only; it neither creates shaders nor registers. The high-level renderer
// relies on this, because it has to compile its own programs before it may register.
CD3D9ShaderMaterialRenderer::CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                                         ShaderConstantCallback* callback,
                                                         MaterialRenderer* baseRenderer, s32 userValue)
    : device_(device),
      driver_(driver),
      callback_(RefHandle<ShaderConstantCallback>::share(callback)),
      baseRenderer_(RefHandle<MaterialRenderer>::share(baseRenderer)),
      userValue_(userValue) {}

CD3D9ShaderMaterialRenderer::CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                                         const c8* vertexProgram, const c8* pixelProgram,
                                                         ShaderConstantCallback* callback,
                                                         MaterialRenderer* baseRenderer, s32 userValue)
    : CD3D9ShaderMaterialRenderer(device, driver, callback, baseRenderer, userValue) {
    // A null program counts as success, so either stage may be left out. If the vertex shader
    // fails, the pixel shader is not attempted and the driver never receives this renderer.
    if (createVertexShader(vertexProgram) && createPixelShader(pixelProgram)) registerSelf();
}

// The saved previous shader is released as well, because GetVertexShader in onSetMaterial handed
// out a reference that belongs to this object.
CD3D9ShaderMaterialRenderer::~CD3D9ShaderMaterialRenderer() {
    callback_ = nullptr;
    releaseAs(vertexShader_);
    releaseAs(previousVertexShader_);
    releaseAs(pixelShader_);
    baseRenderer_ = nullptr;
}

void CD3D9ShaderMaterialRenderer::registerSelf() { materialType_ = driver_->addMaterialRenderer(-1, this); }

bool CD3D9ShaderMaterialRenderer::createVertexShader(const c8* text) {
    if (!text) return true;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    (void)assemble(text, &code, &errors);
    // Any message buffer counts as failure, even if code was produced as well. Both buffers are
    // released on this path.
    if (errors) {
        getLogger()->writeString(stringc("Vertex shader compilation failed: ") + bufferText(errors), 2);
        releaseAs(code);
        releaseAs(errors);
        return false;
    }
    if (code && device_ &&
        SUCCEEDED(device_->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                              &vertexShader_)) &&
        vertexShader_) {
        releaseAs(code);
        return true;
    }
    // Reached when there is no code, no device, or the device refuses the code. The member is left
    // null because the other methods test it to decide whether this stage is in use.
    vertexShader_ = nullptr;
    getLogger()->writeText("Could not create vertex shader.", 1);
    releaseAs(code);
    return false;
}

// Follows the same steps and ownership rules as createVertexShader, for the pixel stage.
bool CD3D9ShaderMaterialRenderer::createPixelShader(const c8* text) {
    if (!text) return true;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    (void)assemble(text, &code, &errors);
    if (errors) {
        getLogger()->writeText("Pixel shader compilation failed:", 1);
        getLogger()->writeString(bufferText(errors), 1);
        releaseAs(code);
        releaseAs(errors);
        return false;
    }
    if (code && device_ &&
        SUCCEEDED(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                             &pixelShader_)) &&
        pixelShader_) {
        releaseAs(code);
        return true;
    }
    pixelShader_ = nullptr;
    getLogger()->writeText("Could not create pixel shader.", 1);
    releaseAs(code);
    return false;
}

// Binds the shaders and sets up the base renderer only when the material type changes or a full
// reset is asked for. The callback and the basic render states run on every call, because two
// materials of one type can still differ in their other values.
void CD3D9ShaderMaterialRenderer::onSetMaterial(const Material& material, const Material& lastMaterial,
                                                bool resetAllRenderStates, RendererServices* services) {
    if (material.materialType != lastMaterial.materialType || resetAllRenderStates) {
        if (vertexShader_ && device_) {
            // GetVertexShader adds a reference to what it returns, so the one saved earlier must
            // be given back before the pointer is overwritten, or it would leak.
            releaseAs(previousVertexShader_);
            (void)device_->GetVertexShader(&previousVertexShader_);
            if (FAILED(device_->SetVertexShader(vertexShader_)))
                getLogger()->writeText("Could not set vertex shader.", 1);
        }
        if (pixelShader_ && device_ && FAILED(device_->SetPixelShader(pixelShader_)))
            getLogger()->writeText("Could not set pixel shader.", 1);
        // The base renderer gets the same material as both current and last, so a comparison would
        // show no change; the true flag is what asks it for a full setup.
        if (baseRenderer_) baseRenderer_->onSetMaterial(material, material, true, services);
    }
    if (callback_) callback_->onSetMaterial(material);
    if (services) services->setBasicRenderStates(material, lastMaterial, resetAllRenderStates);
}

// Puts back the vertex shader that was bound before this material, but simply unbinds the pixel
// shader. The saved reference is kept until the next onSetMaterial that binds, or the destructor.
void CD3D9ShaderMaterialRenderer::onUnsetMaterial() {
    if (vertexShader_ && device_) (void)device_->SetVertexShader(previousVertexShader_);
    if (pixelShader_ && device_) (void)device_->SetPixelShader(nullptr);
    if (baseRenderer_) baseRenderer_->onUnsetMaterial();
}

// Constants are requested only if at least one shader exists. The result is true in every case, so
// a missing callback does not stop the drawing.
bool CD3D9ShaderMaterialRenderer::onRender(RendererServices* services, VertexType) {
    if (callback_ && (vertexShader_ || pixelShader_)) callback_->onSetConstants(services, userValue_);
    return true;
}

bool CD3D9ShaderMaterialRenderer::isTransparent() const {
    return baseRenderer_ ? baseRenderer_->isTransparent() : false;
}

// Assembled shaders have no constant table here, so a name cannot be resolved to a register and
// every call fails. The high-level renderer has its own version.
bool CD3D9ShaderMaterialRenderer::setVariable(bool, const c8*, const f32*, s32) {
    getLogger()->writeText("Invalid material to set variable in.", 1);
    return false;
}

// ---- High-level shaders ----

CD3D9HLSLMaterialRenderer::CD3D9HLSLMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                                     const c8* vertexProgram, const c8* vertexEntryName,
                                                     s32 vertexTarget, const c8* pixelProgram,
                                                     const c8* pixelEntryName, s32 pixelTarget,
                                                     ShaderConstantCallback* callback,
                                                     MaterialRenderer* baseRenderer, s32 userValue)
    : CD3D9ShaderMaterialRenderer(device, driver, callback, baseRenderer, userValue) {
    if (vertexTarget > 4) {
        getLogger()->writeText("Invalid HLSL vertex shader compilation target", 1);
        return;
    }
    // The vertex stage goes first, and the pixel stage is compiled only if it succeeds.
    // Registration comes last, so the driver receives a renderer only when each program given to
    // it became a shader.
    if (compile(true, vertexProgram, vertexEntryName, vertexTarget) &&
        compile(false, pixelProgram, pixelEntryName, pixelTarget))
        registerSelf();
}

// Only the constant tables are released here; the shaders belong to the base class, whose
// destructor runs next.
CD3D9HLSLMaterialRenderer::~CD3D9HLSLMaterialRenderer() {
    releaseAs(vertexConstants_);
    releaseAs(pixelConstants_);
}

// Compiles one stage, keeps its constant table for setVariable, and creates the device shader.
// Null text is a success that leaves the stage empty.
bool CD3D9HLSLMaterialRenderer::compile(bool vertex, const c8* text, const c8* entryName, s32 target) {
    if (!text) return true;
    const c8* profile = vertex ? d3d9::vertexProfileOf(target) : d3d9::pixelProfileOf(target);
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* table = nullptr;
    HRESULT hr = S_OK;
    // Without D3DX, hr stays S_OK and code stays null, so control skips the failure branch and
    // ends at the check for code. The lookup has already logged the reason.
    D3DXCompileShaderFunction function = d3d9::compileShaderFunction();
    if (function) {
        // A target without a profile cannot compile.
        hr = profile ? function(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr,
                                entryName ? entryName : "main", profile, 0, &code, &errors, &table)
                     : E_FAIL;
    }
    if (FAILED(hr)) {
        getLogger()->writeText(vertex ? "HLSL vertex shader compilation failed:"
                                      : "HLSL pixel shader compilation failed:",
                               1);
        // The buffer can be null here, for instance when there was no profile and the compiler was
        // never called.
        if (errors) getLogger()->writeString(bufferText(errors), 1);
        releaseAs(code);
        releaseAs(errors);
        releaseAs(table);
        return false;
    }
    // A successful compile may still return warnings; they are dropped without being logged.
    releaseAs(errors);
    // A reference to the member pointer, so the release and the assignment below act on the member
    // itself. The member takes over the table's reference.
    ID3DXConstantTable*& kept = vertex ? vertexConstants_ : pixelConstants_;
    releaseAs(kept);
    kept = table;
    if (!code) return false;
    bool made;
    if (vertex) {
        made = device_ &&
               SUCCEEDED(device_->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                                     &vertexShader_)) &&
               vertexShader_;
        if (!made) vertexShader_ = nullptr;
    } else {
        made = device_ &&
               SUCCEEDED(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                                    &pixelShader_)) &&
               pixelShader_;
        if (!made) pixelShader_ = nullptr;
    }
    if (!made)
        getLogger()->writeText(vertex ? "Could not create hlsl vertex shader." : "Could not create hlsl pixel shader.",
                               1);
    releaseAs(code);
    return made;
}

// Defaults must be written before the base class runs the callback; in the other order they would
// overwrite the values the callback has just set.
bool CD3D9HLSLMaterialRenderer::onRender(RendererServices* services, VertexType vertexType) {
    if (vertexConstants_ && device_) (void)vertexConstants_->SetDefaults(device_);
    return CD3D9ShaderMaterialRenderer::onRender(services, vertexType);
}

// Fails when the chosen stage has no table, which includes a stage whose program was null. The
// count is a number of floats, so a four-component vector needs 4; a negative count is passed on
// as 0.
bool CD3D9HLSLMaterialRenderer::setVariable(bool vertexShader, const c8* name, const f32* floats, s32 count) {
    ID3DXConstantTable* table = vertexShader ? vertexConstants_ : pixelConstants_;
    if (!table || !name) return false;
    D3DXHANDLE constant = table->GetConstantByName(nullptr, name);
    if (constant) {
        if (FAILED(table->SetFloatArray(device_, constant, floats, static_cast<UINT>(count > 0 ? count : 0)))) {
            getLogger()->writeText("Error setting float array for HLSL variable", 2);
            return false;
        }
        return true;
    }
    getLogger()->writeString(stringc("HLSL Variable to set not found: '") + stringc(name) +
                                 stringc("'. Available variables are:"),
                             2);
    // Listing the names that do exist helps to spot a misspelled one, or one the compiler removed
    // because the shader does not use it.
    listConstants(table);
    return false;
}

void CD3D9HLSLMaterialRenderer::listConstants(ID3DXConstantTable* table) {
    D3DXCONSTANTTABLE_DESC desc;
    if (FAILED(table->GetDesc(&desc))) return;
    for (UINT i = 0; i < desc.Constants; ++i) {
        D3DXHANDLE constant = table->GetConstant(nullptr, i);
        D3DXCONSTANT_DESC constantDesc;
        // Goes in as the room available in constantDesc, one entry, and comes back as the number
        // filled in. It is reset for each constant because the call writes to it.
        UINT count = 1;
        if (SUCCEEDED(table->GetConstantDesc(constant, &constantDesc, &count))) {
            // A 4x4 matrix held in registers 0 to 3 would be listed with begin 0 and count 4.
            getLogger()->writeString(stringc("  '") + stringc(constantDesc.Name ? constantDesc.Name : "") +
                                         stringc("' Registers:[begin:") +
                                         stringc(static_cast<s32>(constantDesc.RegisterIndex)) +
                                         stringc(", count:") + stringc(static_cast<s32>(constantDesc.RegisterCount)) +
                                         stringc("]"),
                                     1);
        }
    }
}

// ---- The driver's shader services ----

s32 CD3D9Driver::addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                                   ShaderConstantCallback* callback, s32 baseMaterial, s32 userValue) {
    auto* renderer = new CD3D9ShaderMaterialRenderer(device_, this, vertexProgram, pixelProgram, callback,
                                                     getMaterialRenderer(baseMaterial), userValue);
    // The type is read before drop(), as the renderer may be gone afterwards: one whose shaders
    // failed was never handed to the driver. In that case the type is still the value the member
    // started with.
    const s32 type = renderer->getMaterialType();
    renderer->drop();
    return type;
}

s32 CD3D9Driver::addHighLevelShaderMaterial(const c8* vertexProgram, const c8* vertexEntryName,
                                            s32 vertexTarget, const c8* pixelProgram,
                                            const c8* pixelEntryName, s32 pixelTarget,
                                            ShaderConstantCallback* callback, s32 baseMaterial,
                                            s32 userValue) {
    auto* renderer = new CD3D9HLSLMaterialRenderer(device_, this, vertexProgram, vertexEntryName, vertexTarget,
                                                   pixelProgram, pixelEntryName, pixelTarget, callback,
                                                   getMaterialRenderer(baseMaterial), userValue);
    // Same order as in addShaderMaterial: read the type first, then give up the reference held by
    // this function.
    const s32 type = renderer->getMaterialType();
    renderer->drop();
    return type;
}

}  // namespace kyr
