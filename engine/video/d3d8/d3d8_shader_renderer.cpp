// The assembly shader material renderer of the Direct3D 8 driver.
#include "engine/video/d3d8/d3d8_shader_renderer.h"

#include "engine/core/logger.h"
#include "engine/video/d3d8/d3d8_driver.h"

#include <cstring>
#include <string>

namespace kyr {

namespace {

// Stream 0 with position, normal, colour and two texture coordinate sets:
// the declaration the renderer's vertex shaders are made for.
const DWORD kTwoTCoordsDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(1, D3DVSDT_FLOAT3),
    D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
    D3DVSD_REG(3, D3DVSDT_FLOAT2),
    D3DVSD_REG(4, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

// Takes the pointer by reference so the caller's own variable ends up null. A null pointer is
// accepted, since an assembly may leave either the code or the error buffer unset.
template <typename T>
void releaseAs(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Copies the text by the buffer's size, so it need not be terminated, then cuts it at the first
// zero byte: six bytes holding "abc" and three zeros give "abc". The buffer stays the caller's to
// release.
stringc bufferText(ID3DXBuffer* buffer) {
    const auto* text = static_cast<const c8*>(buffer->GetBufferPointer());
    const DWORD size = buffer->GetBufferSize();
    if (!text || size == 0) return stringc();
    std::string copy(text, size);
    const size_t end = copy.find('\0');
    if (end != std::string::npos) copy.resize(end);
    return stringc(copy.c_str());
}

}  // namespace

CD3D8ShaderMaterialRenderer::CD3D8ShaderMaterialRenderer(IDirect3DDevice8* device, CD3D8Driver* driver,
                                                         const c8* vertexProgram, const c8* pixelProgram,
                                                         ShaderConstantCallback* callback,
                                                         MaterialRenderer* baseRenderer, s32 userValue)
    : device_(device),
      driver_(driver),
      callback_(RefHandle<ShaderConstantCallback>::share(callback)),
      baseRenderer_(RefHandle<MaterialRenderer>::share(baseRenderer)),
      userValue_(userValue) {
    // The pixel program is tried only once the vertex program has succeeded, and the renderer is
    // registered only when both have. A vertex shader left over from a failed pair is deleted by
    // the destructor.
    if (createVertexShader(vertexProgram) && createPixelShader(pixelProgram))
        materialType_ = driver_->addMaterialRenderer(-1, this);
}

CD3D8ShaderMaterialRenderer::~CD3D8ShaderMaterialRenderer() {
    callback_ = nullptr;
    // A handle of 0 means no shader was made, so there is nothing to delete.
    if (device_ && vertexShader_) (void)device_->DeleteVertexShader(vertexShader_);
    if (device_ && pixelShader_) (void)device_->DeletePixelShader(pixelShader_);
    baseRenderer_ = nullptr;
}

bool CD3D8ShaderMaterialRenderer::createVertexShader(const c8* text) {
    // No program counts as success: the handle is left alone and onSetMaterial then sets no shader
    // for this stage.
    if (!text) return true;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    (void)D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), 0, nullptr, &code, &errors);
    // The assembler's return value is ignored. An error buffer alone decides failure here, and a
    // missing code buffer is caught by the creation step below.
    if (errors) {
        getLogger()->writeString(stringc("Vertex shader compilation failed: ") + bufferText(errors), 2);
        releaseAs(code);
        releaseAs(errors);
        return false;
    }
    bool made = code && device_ &&
                SUCCEEDED(device_->CreateVertexShader(kTwoTCoordsDeclaration,
                                                      static_cast<const DWORD*>(code->GetBufferPointer()),
                                                      &vertexShader_, 0));
    if (!made) {
        // Zeroed so that neither onSetMaterial nor the destructor uses a handle from a failed
        // creation.
        vertexShader_ = 0;
        getLogger()->writeText("Could not create vertex shader.", 1);
    }
    // The device keeps its own form of the shader, so the assembled code can go whether or not
    // creation succeeded.
    releaseAs(code);
    return made;
}

bool CD3D8ShaderMaterialRenderer::createPixelShader(const c8* text) {
    if (!text) return true;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    (void)D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), 0, nullptr, &code, &errors);
    if (errors) {
        getLogger()->writeText("Pixel shader compilation failed:", 1);
        getLogger()->writeString(bufferText(errors), 1);
        releaseAs(code);
        releaseAs(errors);
        return false;
    }
    bool made = code && device_ &&
                SUCCEEDED(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                                     &pixelShader_));
    if (!made) {
        pixelShader_ = 0;
        getLogger()->writeText("Could not create pixel shader.", 1);
    }
    releaseAs(code);
    return made;
}

void CD3D8ShaderMaterialRenderer::onSetMaterial(const Material& material, const Material& lastMaterial,
                                                bool resetAllRenderStates, RendererServices* services) {
    // Shaders and base states are set again only on a change of material type or a full reset. Two
    // materials of one type in a row skip this block.
    if (material.materialType != lastMaterial.materialType || resetAllRenderStates) {
        if (vertexShader_ && device_ && FAILED(device_->SetVertexShader(vertexShader_)))
            getLogger()->writeText("Could not set vertex shader.", 1);
        if (pixelShader_ && device_ && FAILED(device_->SetPixelShader(pixelShader_)))
            getLogger()->writeText("Could not set pixel shader.", 1);
        // The base gets the same material as current and last, so a comparison of the two would
        // show no change; the true flag is what asks it to set its states in full.
        if (baseRenderer_) baseRenderer_->onSetMaterial(material, material, true, services);
    }
    // Runs even when the type is unchanged, because two materials of one type can still differ in
    // their values.
    if (callback_) callback_->onSetMaterial(material);
    if (services) services->setBasicRenderStates(material, lastMaterial, resetAllRenderStates);
}

void CD3D8ShaderMaterialRenderer::onUnsetMaterial() {
    // The vertex shader stays: the driver's next vertex type selection
    // replaces it with a fixed-function format.
    if (pixelShader_ && device_) (void)device_->SetPixelShader(0);
    if (baseRenderer_) baseRenderer_->onUnsetMaterial();
}

bool CD3D8ShaderMaterialRenderer::onRender(RendererServices* services, VertexType) {
    // Constants are sent at each render call, but not when neither program was given, as there is
    // then no shader to read them.
    if (callback_ && (vertexShader_ || pixelShader_)) callback_->onSetConstants(services, userValue_);
    return true;
}

bool CD3D8ShaderMaterialRenderer::isTransparent() const {
    return baseRenderer_ ? baseRenderer_->isTransparent() : false;
}

s32 CD3D8Driver::addShaderMaterial(const c8* vertexProgram, const c8* pixelProgram,
                                   ShaderConstantCallback* callback, s32 baseMaterial, s32 userValue) {
    auto* renderer = new CD3D8ShaderMaterialRenderer(device_, this, vertexProgram, pixelProgram, callback,
                                                     getMaterialRenderer(baseMaterial), userValue);
    // Read before the drop below, which may destroy the renderer.
    const s32 type = renderer->getMaterialType();
    // Gives up the reference from new. A renderer that failed to build was never handed to the
    // driver, so this ends it, and its destructor frees whatever shader was made.
    renderer->drop();
    return type;
}

}  // namespace kyr
