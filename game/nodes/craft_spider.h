// The spider that hangs from the craft window on a thread: a mass on a
// damped spring that pulls only while the thread is stretched. Positions are
// node positions divided by 10 (one unit is 10 pixels), velocities units
// per second.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/vector.h"
#include "engine/scene/typed_node_ref.h"

namespace game {

using namespace ::kyr;

class SpiderBody;

class SpiderSpring : public virtual RefCounted {
public:
    SpiderSpring() = default;

    // Follows the anchor node, when one is set.
    void update(u32 elapsedMs);
    // The distance from the body to the anchor; the rest length without a
    // body.
    [[nodiscard]] f32 length() const;
    // The force on the body: none while the thread is slack.
    [[nodiscard]] vector2d force() const;

    f32 stiffness = 30.0f;
    f32 damping = 2.0f;
    f32 restLength = 30.0f;
    vector2d anchor{0.0f, 0.0f};
    SpiderBody* body = nullptr;  // set when the spring is added to a body
    BaseNodeRef anchorNode;

protected:
    ~SpiderSpring() override = default;
};

class SpiderBody : public virtual RefCounted {
public:
    // A force above this (in mass units) plays the whoosh.
    static constexpr f32 kWhooshForce = 100.0f;
    static constexpr f32 kGravity = 9.81f;
    // Node positions per unit.
    static constexpr f32 kPixelsPerUnit = 10.0f;

    SpiderBody() = default;

    // Takes a reference and becomes the spring's body.
    void addSpring(SpiderSpring* spring);
    // One step of semi-implicit Euler (none while held), then the node
    // follows.
    void update(u32 elapsedMs);

    f32 mass = 5.0f;
    vector2d position{0.0f, 0.0f};
    vector2d velocity{0.0f, 0.0f};
    array<RefHandle<SpiderSpring>> springs;
    bool held = false;
    // The whoosh plays once per pull: the first strong force after the
    // spider is grabbed (or set up) plays it; the swings that follow the
    // release stay quiet until the next grab.
    bool whooshArmed = true;
    BaseNodeRef node;

protected:
    ~SpiderBody() override;
};

class SpiderWorld : public virtual RefCounted {
public:
    explicit SpiderWorld(SpiderBody* body_) : body(RefHandle<SpiderBody>::share(body_)) {}
    // Nothing of its own to do for the window's spider.
    void update(u32) {}

    RefHandle<SpiderBody> body;

protected:
    ~SpiderWorld() override = default;
};

}  // namespace game
