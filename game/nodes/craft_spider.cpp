// The spider's spring force and its simulation step.
#include "game/nodes/craft_spider.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"
#include "game/base/game_names.h"

#include <cmath>

namespace game {

// Without an anchor node the anchor keeps the point it was last given.
void SpiderSpring::update(u32) {
    if (BaseNode* node = anchorNode.get()) {
        const vector3d& p = node->getPosition();
        anchor = vector2d(p.X / SpiderBody::kPixelsPerUnit, p.Y / SpiderBody::kPixelsPerUnit);
    }
}

f32 SpiderSpring::length() const {
    if (!body) return restLength;
    const f32 dx = body->position.X - anchor.X, dy = body->position.Y - anchor.Y;
    return std::sqrt(dx * dx + dy * dy);
}

vector2d SpiderSpring::force() const {
    if (!body) return vector2d(0.0f, 0.0f);
    const vector2d d(body->position.X - anchor.X, body->position.Y - anchor.Y);
    const f32 l = std::sqrt(d.X * d.X + d.Y * d.Y);
    // A slack thread neither pulls nor damps. With a rest length of zero or more this also keeps a
    // zero length out of the division below.
    if (!(l > restLength)) return vector2d(0.0f, 0.0f);
    // Hooke's law along the thread: with stiffness 30, rest length 30 and the body 40 below the
    // anchor, pull is -30 * 10 / 40 = -7.5 and the force is -7.5 * 40 = -300, upwards, before
    // damping.
    const f32 pull = -stiffness * (l - restLength) / l;
    return vector2d(pull * d.X - damping * body->velocity.X, pull * d.Y - damping * body->velocity.Y);
}

SpiderBody::~SpiderBody() {
    // Springs may outlive the body, and their pointer to it is a plain one.
    for (const RefHandle<SpiderSpring>& spring : springs) spring->body = nullptr;
}

void SpiderBody::addSpring(SpiderSpring* spring) {
    if (!spring) return;
    spring->body = this;
    springs.push_back(RefHandle<SpiderSpring>::share(spring));
}

void SpiderBody::update(u32 elapsedMs) {
    // Anchors move first, so the forces below use this step's positions.
    for (const RefHandle<SpiderSpring>& spring : springs) spring->update(elapsedMs);
    if (!held) {
        vector2d f(0.0f, kGravity * mass);
        for (const RefHandle<SpiderSpring>& spring : springs) {
            const vector2d pull = spring->force();
            f.X += pull.X;
            f.Y += pull.Y;
        }
        if (whooshArmed && std::sqrt(f.X * f.X + f.Y * f.Y) > kWhooshForce) {
            whooshArmed = false;
            if (SoundManager* sounds = getDevice() ? getDevice()->getSoundManager() : nullptr) {
                (void)sounds->playCue(names::nodes::SpiderForward(), false, 0);
            }
        }
        const f32 dt = static_cast<f32>(elapsedMs) * 0.001f;
        // The mass must not be zero. Velocity changes before position, which then uses the new
        // velocity.
        velocity.X += f.X / mass * dt;
        velocity.Y += f.Y / mass * dt;
        position.X += velocity.X * dt;
        position.Y += velocity.Y * dt;
    }
    if (BaseNode* n = node.get()) {
        // Only X and Y are simulated; the node keeps its depth.
        n->setPosition(vector3d(position.X * kPixelsPerUnit, position.Y * kPixelsPerUnit, n->getPosition().Z));
    }
}

}  // namespace game
