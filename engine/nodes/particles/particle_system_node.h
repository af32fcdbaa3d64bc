// The particle system node: a pool of particles that its own copy of a named
// emitter fills, aged, moved, recoloured and resized on the node's timer and
// drawn in one call as a mesh of textured quads.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/ref_counted.h"
#include "engine/core/vector.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/particles/base_emitter.h"
#include "engine/nodes/particles/particle.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_class.h"
#include "engine/scene/image_texture.h"
#include "engine/video/driver_types.h"
#include "engine/video/material.h"
#include "engine/video/mesh_buffer.h"

namespace kyr {

// The quads of one particle system: four vertices and six indices per
// particle. The arrays only ever grow.
class ParticleMeshBuffer : public IMeshBuffer {
public:
    ParticleMeshBuffer() { primitiveType = PrimitiveType::Triangles; }

    [[nodiscard]] void* getVertices() override { return vertices.pointer(); }
    [[nodiscard]] const void* getVertices() const override { return vertices.pointer(); }
    [[nodiscard]] u32 getVertexCount() const override { return vertices.size(); }
    [[nodiscard]] u16* getIndices() override { return indices.pointer(); }
    [[nodiscard]] const u16* getIndices() const override { return indices.pointer(); }
    [[nodiscard]] u32 getIndexCount() const override { return indices.size(); }
    [[nodiscard]] VertexType getVertexType() const override { return VertexType::Standard; }

    [[nodiscard]] const vector3d& getBoxMin() const { return boxMin_; }
    [[nodiscard]] const vector3d& getBoxMax() const { return boxMax_; }
    void setBoundingBox(const vector3d& minimum, const vector3d& maximum) {
        boxMin_ = minimum;
        boxMax_ = maximum;
    }
    // The box of every vertex position; all zero without vertices.
    void recalculateBoundingBox();
    // Appends the vertices (growing the box) and the indices, offset by the
    // vertex count before the call.
    void append(const QuadVertex* newVertices, u32 vertexCount, const u16* newIndices, u32 indexCount);

    array<QuadVertex> vertices;
    array<u16> indices;

protected:
    ~ParticleMeshBuffer() override = default;

private:
    vector3d boxMin_{-1.0f, -1.0f, -1.0f};
    vector3d boxMax_{1.0f, 1.0f, 1.0f};
};

class ParticleSystemNode : public BaseNode, public TimerClient {
    KYR_NODE_CLASS(ParticleSystemNode, BaseNode, NodeTypeId::ParticleSystem, "ParticleSystemNode")

public:
    static constexpr u32 kTimerInterval = 30;
    // Pregeneration simulates in steps of this many milliseconds...
    static constexpr s32 kPregenStepMs = 200;
    // ...and at most this many of them (two minutes), so that a huge
    // "PregenTime" from a file cannot stall the first frame.
    static constexpr s32 kMaxPregenSteps = 600;

    ParticleSystemNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- Reflection ----

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // ---- Drawing and time ----

    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    [[nodiscard]] bool hitSelf(const vector2d&) const override { return false; }
    // Ages and moves the particles and lays out their quads; false (detach)
    // while there is nothing to draw.
    bool onTimer(u32 elapsedMs) override;

    // ---- Settings ----

    // Takes a copy of the emitter of that name: from the content cache, else
    // loaded as emitter content; none when neither gives one.
    void setEmitterName(const stringw& name);
    [[nodiscard]] stringw getEmitterName() const;
    void setParticleTexture(AtlasTexture* texture);
    void setEmitterTexture(AtlasTexture* texture);
    [[nodiscard]] AtlasTexture* getParticleTexture() const { return particleTexture_.get(); }
    [[nodiscard]] AtlasTexture* getEmitterTexture() const { return emitterTexture_.get(); }
    // The particle texture when set, else the emitter's.
    [[nodiscard]] AtlasTexture* getDrawnTexture() const;
    void setAdditiveBlending(bool additive) { material_.additiveBlend = additive; }
    [[nodiscard]] bool getAdditiveBlending() const { return material_.additiveBlend; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    void setEmitterEnabled(bool enabled);
    [[nodiscard]] bool isEmitterEnabled() const { return emitterEnabled_; }
    // Sets the time still to simulate as well.
    void setPregenTime(s32 ms);
    [[nodiscard]] s32 getPregenTime() const { return pregenTime_; }
    [[nodiscard]] s32 getPregenLeft() const { return pregenLeft_; }
    void setGlobal(bool global) { global_ = global; }
    [[nodiscard]] bool isGlobal() const { return global_; }
    // Forgets the cached ancestor.
    void setGlobalParentName(NameId name);
    [[nodiscard]] NameId getGlobalParentName() const { return globalParentName_; }
    [[nodiscard]] BaseNode* getGlobalParent() const { return globalParent_; }

    // Where new particles start, in the space they are drawn in.
    [[nodiscard]] vector3d getEmitterPosition();
    // The ancestor named by "GlobalParentName" along the node's present
    // parent chain, cached; null when there is none.
    BaseNode* currentGlobalParent();

    [[nodiscard]] BaseEmitter* getEmitter() const { return emitter_.get(); }
    [[nodiscard]] ParticlePool& getParticles() { return particles_; }
    [[nodiscard]] const ParticlePool& getParticles() const { return particles_; }
    [[nodiscard]] const ParticleMeshBuffer* getMesh() const { return mesh_.get(); }
    [[nodiscard]] const Material& getMaterial() const { return material_; }
    // Copied from the emitter as it binds; the update blends between them.
    [[nodiscard]] const array<color>& getColorKeys() const { return colorKeys_; }
    void setColorKeys(const array<color>& keys) { colorKeys_ = keys; }

protected:
    ~ParticleSystemNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    // The settings and a fresh (unstarted) copy of the emitter; no live
    // particles.
    void copyOwnFields(const ParticleSystemNode& source);

private:
    [[nodiscard]] CTimerManager* sceneTimers() const;
    void releaseEmitter();
    void bindEmitter(const RefHandle<BaseEmitter>& emitter);
    void setGlobalParent(BaseNode* node);
    // Layer 0 follows the drawn texture; every quad gets its frame corners.
    void applyTexture();
    void refreshTextureCoords();
    void ensureMeshCapacity();
    void updateParticle(Particle& p, u32 elapsedMs, f32 dt);

    RefHandle<AtlasTexture> particleTexture_;
    RefHandle<AtlasTexture> emitterTexture_;
    Material material_;
    RefHandle<BaseEmitter> emitter_;
    BaseNode* globalParent_ = nullptr;
    array<color> colorKeys_;
    bool enabled_ = true;
    bool emitterEnabled_ = true;
    s32 pregenTime_ = 0;
    s32 pregenLeft_ = 0;
    bool global_ = false;
    NameId globalParentName_;
    ParticlePool particles_;
    RefHandle<ParticleMeshBuffer> mesh_;
};

}  // namespace kyr
