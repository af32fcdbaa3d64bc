// The render target textures a Direct3D driver made. They live in the
// device's default pool, which a reset refuses to keep: the driver releases
// their Direct3D textures before it resets the device and makes them again
// after, their contents lost. Both Direct3D drivers keep one list; the
// textures enter it when made and leave it when they go, so the list and
// the textures may go in either order.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace kyr::d3d {

class DefaultPoolTarget {
public:
    // Gives up the device texture, when it has one.
    virtual void releaseDeviceTexture() = 0;
    // Makes it again, empty; its contents count as lost.
    virtual void remakeDeviceTexture() = 0;

protected:
    ~DefaultPoolTarget() = default;
};

class DefaultPoolTargets {
public:
    void add(DefaultPoolTarget* target) { targets_.push_back(target); }
    void remove(DefaultPoolTarget* target) {
        targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
    }
    void releaseAll() {
        for (DefaultPoolTarget* t : targets_) t->releaseDeviceTexture();
    }
    void remakeAll() {
        for (DefaultPoolTarget* t : targets_) t->remakeDeviceTexture();
    }
    [[nodiscard]] std::size_t size() const { return targets_.size(); }

private:
    std::vector<DefaultPoolTarget*> targets_;
};

using DefaultPoolTargetsPtr = std::shared_ptr<DefaultPoolTargets>;

}  // namespace kyr::d3d
