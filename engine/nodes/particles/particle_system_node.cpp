// The particle system node: binding the emitter, the particle update, the
// quad layout, drawing, and the reflected values.
#include "engine/nodes/particles/particle_system_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/node_materials.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_keys.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

#include <cmath>

namespace kyr {

namespace {

// Simulates a pool of particles on a timer and turns the live ones into one mesh of textured
// quads. The bound emitter adds particles to particles_ through the pointer given to
// setTargetPool; onTimer then ages, moves and removes them and rewrites the quads, which render
// draws in one call. collectRenderItems keeps this going each frame the node is visible: it
// reattaches the timer, starts an idle emitter and runs the pregeneration. getEmitterPosition and
// render choose the particles' space from the same two things, global_ and the named ancestor, so
// a change to one needs the same change in the other.
constexpr u32 kVerticesPerQuad = 4;
constexpr u32 kIndicesPerQuad = 6;
constexpr f32 kSecondsPerMs = 0.001f;

// The cast is unchecked. It relies on the accessors below being registered in this class's own
// property table, where the object is a ParticleSystemNode.
ParticleSystemNode& self(Reflected& object) { return static_cast<ParticleSystemNode&>(object); }
const ParticleSystemNode& self(const Reflected& object) { return static_cast<const ParticleSystemNode&>(object); }

// The type id is tested before the static_cast, so a missing value or one of another type reads as
// empty text instead of being reinterpreted.
stringw wideTextOf(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeStringW) return stringw();
    return static_cast<const CPropertyDataStringW*>(value.get())->value;
}

stringc textOf(const RefHandle<CPropertyData>& value) {
    if (!value || value->typeId() != kPropertyTypeString) return stringc();
    return static_cast<const CPropertyDataString*>(value.get())->value;
}

void setEmitterNameValue(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setEmitterName(wideTextOf(v)); }
RefHandle<CPropertyData> getEmitterNameValue(const Reflected& o) {
    return RefHandle<CPropertyData>::adopt(new CPropertyDataStringW(self(o).getEmitterName()));
}
void setGlobalParentNameValue(Reflected& o, const RefHandle<CPropertyData>& v) {
    self(o).setGlobalParentName(NameId(textOf(v)));
}
RefHandle<CPropertyData> getGlobalParentNameValue(const Reflected& o) {
    return CPropertyDataString::createFromNameId(self(o).getGlobalParentName());
}

// Culling is off, so quads mirrored by a negative scale in the world matrix still show. Depth is
// not written, so overlapping particles do not hide each other through the depth buffer.
Material makeParticleMaterial() {
    Material material = makeSpriteMaterial(TextureWrapMode::Repeat);
    material.depthTest = 0;
    material.gouraudShading = false;
    material.lighting = false;
    material.depthWrite = false;
    material.cullBack = false;
    return material;
}

// Tests each link of the chain in turn. onTimer relies on this when it later calls
// getDriverTexture()->getSize() without a null check of its own.
bool isDrawable(const AtlasTexture* texture) {
    return texture && texture->getImageTexture() && texture->getImageTexture()->getDriverTexture();
}

}  // namespace

// ---- ParticleMeshBuffer ----

void ParticleMeshBuffer::recalculateBoundingBox() {
    if (vertices.empty()) {
        boxMin_ = vector3d();
        boxMax_ = vector3d();
        return;
    }
    // Starts from a real vertex instead of the old box, so the result can shrink as well as grow.
    boxMin_ = boxMax_ = vertices[0].pos;
    for (const QuadVertex& v : vertices) {
        boxMin_ = vector3d(std::min(boxMin_.X, v.pos.X), std::min(boxMin_.Y, v.pos.Y), std::min(boxMin_.Z, v.pos.Z));
        boxMax_ = vector3d(std::max(boxMax_.X, v.pos.X), std::max(boxMax_.Y, v.pos.Y), std::max(boxMax_.Z, v.pos.Z));
    }
}

// Widens the box from whatever it holds and never shrinks it; recalculateBoundingBox gives the
// tight one.
void ParticleMeshBuffer::append(const QuadVertex* newVertices, u32 vertexCount, const u16* newIndices,
                                u32 indexCount) {
    // Taken before the loop adds vertices. With 8 vertices already present, a new index 2 becomes
    // 10.
    const u32 base = vertices.size();
    for (u32 i = 0; i < vertexCount; ++i) {
        const vector3d& p = newVertices[i].pos;
        boxMin_ = vector3d(std::min(boxMin_.X, p.X), std::min(boxMin_.Y, p.Y), std::min(boxMin_.Z, p.Z));
        boxMax_ = vector3d(std::max(boxMax_.X, p.X), std::max(boxMax_.Y, p.Y), std::max(boxMax_.Z, p.Z));
        vertices.push_back(newVertices[i]);
    }
    for (u32 i = 0; i < indexCount; ++i) indices.push_back(static_cast<u16>(newIndices[i] + base));
}

// ---- ParticleSystemNode ----

ParticleSystemNode::ParticleSystemNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager), material_(makeParticleMaterial()),
      mesh_(makeRef<ParticleMeshBuffer>()) {
    interval = kTimerInterval;
    // Reserves the full 500 up front, so an emitter filling the pool to its cap needs no regrowth.
    particles_.reallocate(kParticlePoolCapacity);
}

ParticleSystemNode::~ParticleSystemNode() {
    // Comes first because the emitter holds a pointer to particles_ and may outlive the node if
    // someone else keeps a reference to it.
    releaseEmitter();
    mesh_ = nullptr;
    material_.layers[0].texture = nullptr;
    particleTexture_ = nullptr;
    emitterTexture_ = nullptr;
    // Takes the address of globalParent_ back from the ancestor, which would otherwise write null
    // into freed memory when it dies.
    setGlobalParent(nullptr);
    setTimerManager(nullptr);
}

// Read through the setters: the texture and the flags reach the material,
// the timer and the emitter. The emitter's name (read last, so that the
// emitter starts where "Global" puts it) and the parent's name (only a text
// value names one) stay by hand, and so does the copy, which clones the
// emitter and starts or stops the timer through the enabled flags.
const SceneKeyList& ParticleSystemNode::sceneKeys() {
    // Built once and shared by declareProperties, writeProperties and readProperties, so a setting
    // added here reaches all three. The hand-kept names need their own line in each, and
    // copyOwnFields needs one for every setting.
    static const SceneKeyList keys = {
        sceneKey<"ParticleTexture", &ParticleSystemNode::particleTexture_, &ParticleSystemNode::setParticleTexture>()
            .alias("AtlasTexture")
            .readThroughSetter(),
        sceneKey<"AdditiveBlending", inPart<&ParticleSystemNode::material_, &Material::additiveBlend>,
                 &ParticleSystemNode::setAdditiveBlending>()
            .readThroughSetter(),
        sceneKey<"Enabled", &ParticleSystemNode::enabled_, &ParticleSystemNode::setEnabled>(true).readThroughSetter(),
        sceneKey<"EmitterEnabled", &ParticleSystemNode::emitterEnabled_, &ParticleSystemNode::setEmitterEnabled>(true)
            .readThroughSetter(),
        sceneKey<"PregenTime", &ParticleSystemNode::pregenTime_, &ParticleSystemNode::setPregenTime>()
            .readThroughSetter(),
        sceneKey<"Global", &ParticleSystemNode::global_, &ParticleSystemNode::setGlobal>().readThroughSetter(),
    };
    return keys;
}

void ParticleSystemNode::declareProperties(PropertyTable& table) {
    // Only wide text names an emitter, only text a parent.
    table.add("EmitterName", &setEmitterNameValue, &getEmitterNameValue);
    addSceneKeyProperties(table, sceneKeys());
    table.add("GlobalParentName", &setGlobalParentNameValue, &getGlobalParentNameValue);
}

void ParticleSystemNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    // Without an emitter the key is left out, and readProperties then keeps whatever emitter the
    // reading node has. A key that is present always replaces it, because setEmitterName releases
    // the old one first.
    if (emitter_) set.add("EmitterName", RefHandle<CPropertyData>::adopt(new CPropertyDataStringW(getEmitterName())));
    writeSceneKeys(*this, sceneKeys(), set);
    if (!globalParentName_.empty()) {
        set.add("GlobalParentName", CPropertyDataString::createFromNameId(globalParentName_));
    }
}

void ParticleSystemNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
    if (set.indexOf("GlobalParentName") >= 0) setGlobalParentName(NameId(textOf(set.get("GlobalParentName"))));
    // Last, so that the emitter starts where "Global" puts it.
    if (set.indexOf("EmitterName") >= 0) setEmitterName(wideTextOf(set.get("EmitterName")));
}

void ParticleSystemNode::copyOwnFields(const ParticleSystemNode& source) {
    const ParticleSystemNode* other = &source;
    releaseEmitter();
    if (other->emitter_) {
        emitter_ = other->emitter_->cloneEmitter();
        // The clone must fill this node's pool, not the one of the node it was cloned from.
        emitter_->setTargetPool(&particles_);
    }
    material_ = other->material_;
    particleTexture_ = other->particleTexture_;
    // particleTexture_ was assigned directly above, so the applyTexture call inside this setter is
    // what brings layer 0 and the texture coordinates in line with both textures.
    setEmitterTexture(other->emitterTexture_.get());
    material_.additiveBlend = other->material_.additiveBlend;
    setEnabled(other->enabled_);
    setEmitterEnabled(other->emitterEnabled_);
    pregenTime_ = other->pregenTime_;
    // Takes the full time, not the source's remainder, so a copy of a node that has already
    // pregenerated runs its own pregeneration.
    pregenLeft_ = other->pregenTime_;
    global_ = other->global_;
    // Copies the name but not the cached ancestor; the copy looks for one along its own parent
    // chain.
    setGlobalParentName(other->globalParentName_);
    // Taken from the source node and not from the emitter, since setColorKeys may have replaced
    // the emitter's keys.
    colorKeys_ = other->colorKeys_;
}

// ---- Emitter and textures ----

CTimerManager* ParticleSystemNode::sceneTimers() const {
    // Null while the node has no SceneManager. A node enabled that early stays without a timer
    // until collectRenderItems tries again.
    auto* manager = dynamic_cast<SceneManager*>(sceneManager_);
    return manager ? manager->getTimerManager() : nullptr;
}

// Stops the emitter and takes the pool away before dropping the handle, because other holders may
// keep the emitter alive and it must not go on filling this node's particles.
void ParticleSystemNode::releaseEmitter() {
    if (!emitter_) return;
    emitter_->stop();
    emitter_->setTargetPool(nullptr);
    emitter_ = nullptr;
}

// Expects a non-null emitter and does not start it; collectRenderItems or setEmitterEnabled does
// that. The position is set here so that the first particles already appear in the right place.
void ParticleSystemNode::bindEmitter(const RefHandle<BaseEmitter>& emitter) {
    emitter_ = emitter;
    emitter_->setTargetPool(&particles_);
    const vector3d at = getEmitterPosition();
    emitter_->setPosition(vector2d(at.X, at.Y));
    colorKeys_ = emitter_->getColorKeys();
    setEmitterTexture(emitter_->getTexture());
}

void ParticleSystemNode::setEmitterName(const stringw& name) {
    // Released before the lookup, so a name that yields no emitter leaves the node without one
    // instead of keeping the old one.
    releaseEmitter();
    ContentLookup* owner = contentOwner(resourceKey_);
    if (!owner) return;
    RefHandle<Resource> content;
    if (auto* manager = dynamic_cast<CContentManager*>(owner)) {
        if (Resource* cached = manager->findCached(kContentParticleEmitter, makeContentKey(owner, name))) {
            // The cached emitter is shared by every node that names it, while an emitter has one
            // target pool and one position; each node therefore works on a clone.
            content = cached->clone();
        }
    }
    if (!content) content = owner->get(kContentParticleEmitter, name, true);
    // Content of another class casts to null, and the node then stays without an emitter.
    RefHandle<BaseEmitter> emitter = RefHandle<BaseEmitter>::share(dynamic_cast<BaseEmitter*>(content.get()));
    if (emitter) bindEmitter(emitter);
}

stringw ParticleSystemNode::getEmitterName() const {
    if (!emitter_) return stringw();
    const ResourceKey& key = emitter_->getResourceKey();
    // An emitter with an empty key is known by its own name. With a key, the path is made relative
    // to the content owner if there is one, else the key's full name is returned.
    if (key.nameId.empty()) return fromUtf8(emitter_->getName().c_str());
    if (ContentLookup* owner = contentOwner(key)) return owner->relativePath(key.name());
    return key.name();
}

AtlasTexture* ParticleSystemNode::getDrawnTexture() const {
    return particleTexture_ ? particleTexture_.get() : emitterTexture_.get();
}

void ParticleSystemNode::setParticleTexture(AtlasTexture* texture) {
    particleTexture_.reset(texture);
    applyTexture();
}

void ParticleSystemNode::setEmitterTexture(AtlasTexture* texture) {
    emitterTexture_.reset(texture);
    applyTexture();
}

void ParticleSystemNode::applyTexture() {
    // Runs before the layer check, so the quads get the new frame even when the material has no
    // layer to hold the texture.
    refreshTextureCoords();
    if (material_.layerCount < 1) return;
    const AtlasTexture* texture = getDrawnTexture();
    material_.layers[0].texture = texture ? texture->getImageTexture() : nullptr;
}

void ParticleSystemNode::refreshTextureCoords() {
    const AtlasTexture* texture = getDrawnTexture();
    const rect frame = texture ? texture->getTextureRectangle() : rect();
    const vector2d corners[kVerticesPerQuad] = {
        {frame.x1, frame.y1}, {frame.x2, frame.y1}, {frame.x2, frame.y2}, {frame.x1, frame.y2}};
    array<QuadVertex>& vertices = mesh_->vertices;
    // Existing quads must be rewritten here because onTimer updates positions and colours but not
    // texture coordinates. Vertex 6 gets corner 6 % 4 = 2, which is (x2, y2).
    for (u32 i = 0; i < vertices.size(); ++i) vertices[i].tcoords = corners[i % kVerticesPerQuad];
}

// ---- Switches ----

void ParticleSystemNode::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Switches the node's own timer and nothing else. Disabled, the particles freeze but are still
    // listed for drawing, and the emitter keeps its separate switch.
    setTimerManager(enabled ? sceneTimers() : nullptr);
}

void ParticleSystemNode::setEmitterEnabled(bool enabled) {
    emitterEnabled_ = enabled;
    if (!emitter_) return;
    // The node may have moved since the position was last set, so it is refreshed before the
    // emitter can start. Stopping leaves the live particles to age out.
    const vector3d at = getEmitterPosition();
    emitter_->setPosition(vector2d(at.X, at.Y));
    if (enabled) {
        (void)emitter_->start(sceneTimers());
    } else {
        emitter_->stop();
    }
}

void ParticleSystemNode::setPregenTime(s32 ms) {
    pregenTime_ = ms;
    pregenLeft_ = ms;
}

void ParticleSystemNode::setGlobalParentName(NameId name) {
    globalParentName_ = name;
    setGlobalParent(nullptr);
}

void ParticleSystemNode::setGlobalParent(BaseNode* node) {
    if (globalParent_ == node) return;
    // globalParent_ is never assigned directly: addWeakRef and removeWeakRef get its address and
    // are relied on to fill and clear it. The old registration must go first, or two ancestors
    // would hold the same slot.
    if (globalParent_) globalParent_->removeWeakRef(&globalParent_);
    // The slot is nulled by the ancestor if it dies first.
    if (node) node->addWeakRef(&globalParent_);
}

BaseNode* ParticleSystemNode::currentGlobalParent() {
    if (globalParentName_.empty()) return nullptr;
    // The node may have moved to another parent since the ancestor was
    // found: one that is no ancestor any more is dropped and looked for
    // again along the chain the node is in now.
    if (globalParent_) {
        BaseNode* ancestor = parent_;
        while (ancestor && ancestor != globalParent_) ancestor = ancestor->getParent();
        if (!ancestor) setGlobalParent(nullptr);
    }
    if (!globalParent_) {
        // Walks upward from the parent, so the nearest ancestor wins when several share the name.
        // Without a match nothing is cached, and the next call searches again.
        for (BaseNode* ancestor = parent_; ancestor; ancestor = ancestor->getParent()) {
            if (ancestor->getName() == globalParentName_) {
                setGlobalParent(ancestor);
                break;
            }
        }
    }
    return globalParent_;
}

vector3d ParticleSystemNode::getEmitterPosition() {
    // Non-global particles live in the node's own space, and render applies the node's world
    // matrix, so they start at the origin.
    if (!global_) return vector3d();
    if (currentGlobalParent()) {
        matrix4 inverse(identityMatrix(), MatrixNothing);
        // An ancestor matrix without an inverse, such as one scaled to zero, falls back to
        // identity, which gives the plain world position.
        if (!globalParent_->getWorldMatrix().getInverse2D(inverse)) inverse = matrix4(identityMatrix(), MatrixNothing);
        matrix4 local(identityMatrix(), MatrixNothing);
        // Expresses the node's place in the ancestor's space, since render draws with the
        // ancestor's matrix. With unrotated, unscaled nodes, an ancestor at (100, 50) and this
        // node at (130, 70) give (30, 20).
        matrix2dMultiply(inverse, worldMatrix_, local);
        return vector3d(local.M[12], local.M[13], local.M[14]);
    }
    return vector3d(worldMatrix_.M[12], worldMatrix_.M[13], worldMatrix_.M[14]);
}

// ---- Time ----

void ParticleSystemNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    BaseNode::collectRenderItems(list);
    // onTimer returns false on an empty pool, which detaches the timer; this attaches it again on
    // the next visible frame.
    if (enabled_ && !getTimerManager()) setTimerManager(sceneTimers());
    if (emitterEnabled_ && emitter_) {
        if (!emitter_->isRunning()) (void)emitter_->start(sceneTimers());
        s32 steps = 0;
        // Counts down in whole steps, so the last one may overshoot: 1100 ms takes 6 steps and
        // simulates 1200 ms. The emitter goes first in each step because onTimer does nothing on
        // an empty pool.
        while (pregenTime_ > 0 && pregenLeft_ > 0 && steps < kMaxPregenSteps) {
            (void)emitter_->onTimer(kPregenStepMs);
            (void)onTimer(kPregenStepMs);
            pregenLeft_ -= kPregenStepMs;
            ++steps;
        }
        // Once is all: what the step limit cut off is not made up later.
        if (pregenTime_ > 0) pregenLeft_ = 0;
    }
    if (isDrawable(getDrawnTexture()) && !particles_.empty()) list.push_back(RenderItem{this, 0, getWorldDepth()});
}

void ParticleSystemNode::updateParticle(Particle& p, u32 elapsedMs, f32 dt) {
    // Velocity is updated before position, so acceleration counts within the same step: from rest,
    // 100 units/s² over 30 ms gives a velocity of 3 and a move of 0.09.
    p.velocityX += p.accelerationX * dt;
    p.velocityY += p.accelerationY * dt;
    p.x += p.velocityX * dt;
    p.y += p.velocityY * dt;
    p.angularVelocity += p.angularAcceleration * dt;
    p.angle += p.angularVelocity * dt;

    // Blending needs at least two keys. With none or one, the colour drifts by colourChange
    // instead.
    const u32 segments = colorKeys_.size() > 1 ? colorKeys_.size() - 1 : 0;
    if (segments > 0) {
        // lifetime cannot be zero here, because onTimer removes every particle with age >=
        // lifetime before calling this; u therefore stays below 1.
        const f32 u = static_cast<f32>(p.age) / static_cast<f32>(p.lifetime);
        const f32 segmentLength = 1.0f / static_cast<f32>(segments);
        const f32 k = std::floor(u / segmentLength);
        // Guards the index against rounding in the division. Should k reach the segment count, the
        // particle keeps its previous colour instead of reading past the last key.
        if (k >= 0.0f && k < static_cast<f32>(segments)) {
            const u32 index = static_cast<u32>(k);
            // Position within the segment, 0 to 1. With three keys, age 750 of 1000 gives u =
            // 0.75, segment length 0.5, k = 1 and f = 0.5, halfway between keys 1 and 2.
            const f32 f = (u - k * segmentLength) * static_cast<f32>(segments);
            p.colour = colorf(colorKeys_[index + 1].getInterpolated(colorKeys_[index], f));
        }
    } else {
        p.colour.R += p.colourChange.R * dt;
        p.colour.G += p.colourChange.G * dt;
        p.colour.B += p.colourChange.B * dt;
        p.colour.A += p.colourChange.A * dt;
    }

    if (p.fadeInLeft > 0.0f && p.fadeInTotal > 0.0f) {
        // The size comes from the time left before this step, so a fade starts at 0. With
        // startSize 2, a 100 ms fade and 30 ms steps, the sizes run 0, 0.6, 1.2 and then 2, where
        // the test below sets the exact end value.
        p.size = (1.0f - p.fadeInLeft / p.fadeInTotal) * p.startSize;
        p.fadeInLeft -= static_cast<f32>(elapsedMs);
        if (p.fadeInLeft <= 0.0f) p.size = p.startSize;
    } else {
        p.size += p.sizeRate * dt;
    }
}

void ParticleSystemNode::ensureMeshCapacity() {
    const u32 live = particles_.size();
    // Set before the early return because the arrays never shrink: when 10 particles fall to 3, 40
    // vertices remain but the count drops to 6 triangles.
    mesh_->primitiveCount = 2 * live;
    array<QuadVertex>& vertices = mesh_->vertices;
    array<u16>& indices = mesh_->indices;
    if (vertices.size() >= kVerticesPerQuad * live && indices.size() >= kIndicesPerQuad * live) return;
    const AtlasTexture* texture = getDrawnTexture();
    const rect frame = texture ? texture->getTextureRectangle() : rect();
    const vector2d corners[kVerticesPerQuad] = {
        {frame.x1, frame.y1}, {frame.x2, frame.y1}, {frame.x2, frame.y2}, {frame.x1, frame.y2}};
    while (vertices.size() < kVerticesPerQuad * live) {
        QuadVertex v;
        // onTimer writes X and Y but not Z, so the zero set here is the depth of the vertex for
        // good.
        v.pos = vector3d(0.0f, 0.0f, 0.0f);
        v.colour = color(0xFFFFFFFFu);
        v.tcoords = corners[vertices.size() % kVerticesPerQuad];
        vertices.push_back(v);
    }
    while (indices.size() < kIndicesPerQuad * live) {
        // First vertex of the next quad. With 12 indices present, b = 12 / 6 * 4 = 8 and the
        // triangles are 8, 9, 10 and 8, 10, 11. The pool cap of 500 keeps the vertices at 2000,
        // well within 16 bits.
        const u16 b = static_cast<u16>(indices.size() / kIndicesPerQuad * kVerticesPerQuad);
        const u16 quad[kIndicesPerQuad] = {b, static_cast<u16>(b + 1), static_cast<u16>(b + 2),
                                           b, static_cast<u16>(b + 2), static_cast<u16>(b + 3)};
        for (u16 index : quad) indices.push_back(index);
    }
}

bool ParticleSystemNode::onTimer(u32 elapsedMs) {
    // An empty pool is reported on the tick after the last particle died; the tick that removes it
    // still returns true, after the mesh count is brought to zero if the texture can be drawn.
    if (particles_.empty()) return false;
    if (emitter_) {
        const vector3d at = getEmitterPosition();
        emitter_->setPosition(vector2d(at.X, at.Y));
    }
    const f32 dt = static_cast<f32>(elapsedMs) * kSecondsPerMs;
    for (u32 i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        // Aged before the test, so a particle whose lifetime is zero goes on its first tick
        // without being updated.
        p.age += elapsedMs;
        if (p.age >= p.lifetime) {
            // The last live particle takes the slot and is visited next.
            const u32 last = particles_.size() - 1;
            if (i != last) particles_[i] = particles_[last];
            particles_.erase(last);
            continue;
        }
        updateParticle(p, elapsedMs, dt);
        ++i;
    }

    // Particles age whether or not they can be drawn: a texture that is not
    // ready yet (or a driver that makes none) must not let the emitter fill
    // the pool with particles that never die.
    const AtlasTexture* texture = getDrawnTexture();
    if (!isDrawable(texture)) return true;
    ensureMeshCapacity();
    const rect frame = texture->getTextureRectangle();
    const Dimension2D& textureSize = texture->getImageTexture()->getDriverTexture()->getSize();
    // The frame is in fractions of the texture: x from 0.25 to 0.75 on a texture 64 wide gives a
    // width of 32.
    const f32 width = (frame.x2 - frame.x1) * static_cast<f32>(textureSize.width);
    const f32 height = (frame.y2 - frame.y1) * static_cast<f32>(textureSize.height);
    const color tint = getWorldColor();
    // Fetched after ensureMeshCapacity, whose push_back calls may move the array.
    QuadVertex* vertices = mesh_->vertices.pointer();
    for (u32 i = 0; i < particles_.size(); ++i) {
        const Particle& p = particles_[i];
        const f32 hx = p.size * 0.5f * width;
        const f32 hy = p.size * 0.5f * height;
        const s32 degrees = wholeDegrees(p.angle);
        // Two corners are enough to rotate, as the opposite ones are their negatives around the
        // centre. The order a, b, -a, -b must match the corner order used for the texture
        // coordinates, or the image would be twisted across the quad.
        const vector2d a = rotateByDegrees(vector2d(-hx, -hy), degrees);
        const vector2d b = rotateByDegrees(vector2d(hx, -hy), degrees);
        const color colour = p.colour.toColor().modulate(tint);
        QuadVertex* quad = vertices + kVerticesPerQuad * i;
        const vector2d at[kVerticesPerQuad] = {
            {p.x + a.X, p.y + a.Y}, {p.x + b.X, p.y + b.Y}, {p.x - a.X, p.y - a.Y}, {p.x - b.X, p.y - b.Y}};
        for (u32 c = 0; c < kVerticesPerQuad; ++c) {
            quad[c].pos.X = at[c].X;
            quad[c].pos.Y = at[c].Y;
            quad[c].colour = colour;
        }
    }
    return true;
}

// ---- Drawing ----

void ParticleSystemNode::render(IGraphicsDriver* driver) {
    if (!driver) return;
    // Draws what earlier nodes left in the batch first; otherwise those quads would land on top of
    // these particles.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    matrix4 world;
    if (global_) {
        // Global particles are stored relative to the ancestor, so they follow its movement but
        // not the node's own. Without an ancestor they hold world positions and the matrix stays
        // as constructed.
        if (BaseNode* ancestor = currentGlobalParent()) world = ancestor->getWorldMatrix();
    } else {
        world = worldMatrix_;
        // Flattens the node's depth for drawing; collectRenderItems has already passed it on
        // through getWorldDepth.
        world.M[14] = 0.0f;
    }
    driver->setTransform(TransformState::World, world);
    driver->setMaterial(material_);
    driver->drawMeshBuffer(mesh_.get());
    // Puts the transform back to identity, so that what is drawn next does not inherit this node's
    // matrix.
    driver->setTransform(TransformState::World, identityMatrix());
}

}  // namespace kyr
