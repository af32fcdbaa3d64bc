// A registry from wide names to counted objects that the engine services
// own for the game's use; it keeps one reference per entry and lets them go
// when it is destroyed.
#pragma once

#include "engine/core/event.h"
#include "engine/core/map.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"

namespace kyr {

class CNamedObjectRegistry : public EventReceiver {
public:
    CNamedObjectRegistry() = default;

    // Holds the object under the name, replacing what was there; null removes.
    void set(const stringw& name, RefCounted* object) {
        if (!object) {
            auto it = objects_.find(name);
            if (!it.atEnd()) objects_.erase(it);
            return;
        }
        objects_[name] = RefHandle<RefCounted>::share(object);
    }
    // No reference is added; null when the name holds nothing.
    [[nodiscard]] RefCounted* get(const stringw& name) const {
        auto it = objects_.find(name);
        return it.atEnd() ? nullptr : it->value.get();
    }
    [[nodiscard]] u32 size() const { return objects_.size(); }

protected:
    ~CNamedObjectRegistry() override = default;

private:
    map<stringw, RefHandle<RefCounted>> objects_;
};

}  // namespace kyr
