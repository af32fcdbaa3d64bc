// Particle emitters: content objects that, on their own timer, append new
// particles to the pool of the particle system node that owns their copy.
// The base class emits at a point, PointEmitter on a circle around it and
// RectangleEmitter in a rectangular ring around it.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/property_table.h"
#include "engine/core/ref_counted.h"
#include "engine/core/resource.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/device/timer_manager.h"
#include "engine/nodes/particles/particle.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/scene_ids.h"

namespace kyr {

class XmlReader;
class XmlWriter;

// The emitters' own type numbers (not node type ids).
namespace EmitterTypeId {
enum : u32 {
    Base = 0,
    Point = 1,
    Rectangle = 2,
};
}  // namespace EmitterTypeId

class BaseEmitter : public Resource, public Reflected, public PropertyExchange, public TimerClient {
public:
    static constexpr u32 kTimerInterval = 30;

    explicit BaseEmitter(const ResourceKey& key);

    BaseEmitter(const BaseEmitter&) = delete;
    BaseEmitter& operator=(const BaseEmitter&) = delete;

    // ---- Content ----

    // A new emitter of the same class and key with the copied settings (not
    // the position, pool, accumulator or timer).
    [[nodiscard]] RefHandle<Resource> clone() const override;
    [[nodiscard]] RefHandle<BaseEmitter> cloneEmitter() const;
    [[nodiscard]] u32 contentType() const override { return kContentParticleEmitter; }

    // ---- Reflection and identity ----

    [[nodiscard]] const PropertyTable& getPropertyTable() const override;
    [[nodiscard]] static const PropertyTable& classPropertyTable();
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    [[nodiscard]] virtual const stringw& className() const;
    [[nodiscard]] virtual const stringc& classNameA() const;
    [[nodiscard]] virtual u32 typeId() const { return EmitterTypeId::Base; }
    [[nodiscard]] virtual bool isKindOf(u32 id) const { return id == EmitterTypeId::Base; }

    // ---- Running ----

    // Joins the manager (leaving the current one); true.
    virtual bool start(CTimerManager* timers);
    virtual void stop();
    [[nodiscard]] bool isRunning() const { return getTimerManager() != nullptr; }
    // The emission step; false (detach) without a target pool.
    bool onTimer(u32 elapsedMs) override;

    // The base copy; the subclasses add their own ranges.
    virtual void copyFrom(const BaseEmitter& source);
    [[nodiscard]] virtual vector2d getEmitPosition();
    [[nodiscard]] virtual f32 getStartScale();

    // ---- Files ----

    // Reads the "Properties" blocks up to the end of "ParticleEmitter".
    void readXml(XmlReader* reader);
    // A "ParticleEmitter" element with the class name as "Type", and the
    // values that differ from the defaults as a "Properties" block.
    void writeXml(XmlWriter* writer) const;

    // ---- Fields ----

    [[nodiscard]] const stringc& getName() const { return name_; }
    void setName(const stringc& name) { name_ = name; }
    [[nodiscard]] const vector2d& getPosition() const { return position_; }
    void setPosition(const vector2d& position) { position_ = position; }
    // The pool of the node that owns this copy; not owned.
    void setTargetPool(ParticlePool* pool) { pool_ = pool; }
    [[nodiscard]] ParticlePool* getTargetPool() const { return pool_; }
    [[nodiscard]] AtlasTexture* getTexture() const { return texture_.get(); }
    void setTexture(AtlasTexture* texture) { texture_.reset(texture); }
    [[nodiscard]] const array<color>& getColorKeys() const { return colorKeys_; }
    void setColorKeys(const array<color>& keys) { colorKeys_ = keys; }
    [[nodiscard]] f32 getAccumulator() const { return accumulator_; }

    vector2d rateRange{10.0f, 10.0f};  // particles per second
    vector2d lifetimeRange{2000.0f, 3000.0f};  // ms
    vector2d velocityXRange;
    vector2d velocityYRange;
    vector2d velocityRotationRange;  // degrees
    vector2d accelerationXRange;
    vector2d accelerationYRange;
    vector2d angleRange;
    vector2d angularVelocityRange;
    color startColor{0xFFFFFFFFu};
    color endColor{0xFFFFFFFFu};
    // Kept, exchanged and copied; nothing reads it.
    f32 colorVariation = 0.0f;
    vector2d scaleRange{1.0f, 1.0f};  // start scale, end scale
    f32 scaleVariation = 0.0f;
    vector2d fadeInRange;  // ms

protected:
    ~BaseEmitter() override;

    // An empty emitter of this class under the key.
    [[nodiscard]] virtual RefHandle<BaseEmitter> createSame(const ResourceKey& key) const;

private:
    void emitOne(Particle& particle);

    stringc name_;
    vector2d position_;
    array<color> colorKeys_;
    RefHandle<AtlasTexture> texture_;
    ParticlePool* pool_ = nullptr;
    f32 accumulator_ = 0.0f;
};

class PointEmitter : public BaseEmitter {
public:
    explicit PointEmitter(const ResourceKey& key) : BaseEmitter(key) {}

    [[nodiscard]] const PropertyTable& getPropertyTable() const override;
    [[nodiscard]] static const PropertyTable& classPropertyTable();
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    [[nodiscard]] const stringw& className() const override;
    [[nodiscard]] const stringc& classNameA() const override;
    [[nodiscard]] u32 typeId() const override { return EmitterTypeId::Point; }
    [[nodiscard]] bool isKindOf(u32 id) const override {
        return id == EmitterTypeId::Point || id == EmitterTypeId::Base;
    }

    void copyFrom(const BaseEmitter& source) override;
    // A point on the circle of a drawn radius, at a drawn whole degree.
    [[nodiscard]] vector2d getEmitPosition() override;

    vector2d radiusRange;

protected:
    ~PointEmitter() override = default;
    [[nodiscard]] RefHandle<BaseEmitter> createSame(const ResourceKey& key) const override;
};

class RectangleEmitter : public BaseEmitter {
public:
    explicit RectangleEmitter(const ResourceKey& key) : BaseEmitter(key) {}

    [[nodiscard]] const PropertyTable& getPropertyTable() const override;
    [[nodiscard]] static const PropertyTable& classPropertyTable();
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    [[nodiscard]] const stringw& className() const override;
    [[nodiscard]] const stringc& classNameA() const override;
    [[nodiscard]] u32 typeId() const override { return EmitterTypeId::Rectangle; }
    [[nodiscard]] bool isKindOf(u32 id) const override {
        return id == EmitterTypeId::Rectangle || id == EmitterTypeId::Base;
    }

    void copyFrom(const BaseEmitter& source) override;
    // A point in one of the four bands of the ring, the band drawn first.
    [[nodiscard]] vector2d getEmitPosition() override;
    // Drawn around the start scale by the scale variation.
    [[nodiscard]] f32 getStartScale() override;

    vector2d xRange;  // inner, outer half width
    vector2d yRange;  // inner, outer half height

protected:
    ~RectangleEmitter() override = default;
    [[nodiscard]] RefHandle<BaseEmitter> createSame(const ResourceKey& key) const override;
};

}  // namespace kyr
