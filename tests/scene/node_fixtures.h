// Small nodes and receivers the scene tests build trees from: a scene with
// its own timer manager, nodes that hit or draw themselves, a stand-in for a
// control, and a receiver that records the events offered to a node.
#pragma once

#include "engine/core/engine_events.h"
#include "engine/core/event.h"
#include "engine/core/file_objects.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/base_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "engine/scene/set_animators.h"
#include "engine/video/graphics_driver.h"

#include <functional>
#include <string>
#include <vector>

namespace kyr::test {

inline ResourceKey nodeKey() { return ResourceKey(nullptr, stringw()); }

// A node with a name, made with one reference for the test.
template <class T = BaseNode>
RefHandle<T> makeNode(const char* name = "", BaseNode* parent = nullptr) {
    RefHandle<T> node = makeRef<T>(nodeKey(), parent, nullptr);
    if (*name) node->setName(NameId(stringc(name)));
    return node;
}

// The top of a tree whose states run on a timer manager the test ticks.
class TestScene : public BaseNode {
public:
    TestScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
        : BaseNode(key, parent, sceneManager), timers(makeRef<CTimerManager>()) {}

    CTimerManager* getStateTimerManager() const override { return timers.get(); }
    // Attaches the scene's tree to itself, which enters the default states.
    void attach() { setSceneManager(nullptr, this); }
    void tick(u32 ms) { timers->tick(ms); }

    RefHandle<CTimerManager> timers;

protected:
    ~TestScene() override = default;
};

// A scene manager stand-in: sorts by depth when asked and keeps posted events.
class TestManager : public BaseNode {
public:
    using BaseNode::BaseNode;

    bool isDepthSortEnabled() const override { return depthSort; }
    void queueEvent(EventReceiver* receiver, u32 mode, CEvent* event) override {
        queued.push_back({receiver, mode, event->typeId()});
    }

    struct Queued {
        EventReceiver* receiver;
        u32 mode;
        u32 typeId;
    };
    bool depthSort = false;
    std::vector<Queued> queued;

protected:
    ~TestManager() override = default;
};

// Hit where its rectangle is.
class HitNode : public BaseNode {
public:
    using BaseNode::BaseNode;
    bool hitSelf(const vector2d& point) const override { return isPointInBounds(point); }

protected:
    ~HitNode() override = default;
};

// Stands in for a control where only the kind matters.
class FakeControl : public BaseNode {
public:
    using BaseNode::BaseNode;
    u32 typeId() const override { return NodeTypeId::Control; }
    bool isKindOf(u32 id) const override { return id == NodeTypeId::Control || id == NodeTypeId::Base; }

protected:
    ~FakeControl() override = default;
};

// Appends itself as a render item and notes each draw with the scissor state
// current at that moment.
class DrawNode : public BaseNode {
public:
    using BaseNode::BaseNode;

    void collectRenderItems(array<RenderItem>& list) override {
        if (!isVisible()) return;
        updateIfDirty();
        list.push_back(RenderItem{this, 0, getWorldDepth()});
    }
    void render(IGraphicsDriver* driver) override {
        const IntRect r = driver->getScissorRect();
        drawLog().push_back(std::string(getName().str().c_str()) + " " + std::to_string(r.x0) + " " +
                            std::to_string(r.y0) + " " + std::to_string(r.x1) + " " + std::to_string(r.y1) +
                            (driver->isScissorEnabled() ? " on" : " off"));
    }

    static std::vector<std::string>& drawLog() {
        static std::vector<std::string> log;
        return log;
    }

protected:
    ~DrawNode() override = default;
};

// Records what is offered to it; answers true for the type ids listed in
// `take`. Attached as a pre-handler it sees every event a node handles.
class EventLog : public EventReceiver {
public:
    EventLog() : EventReceiver(0xFFFFFFFFu) {}

    bool handleEvent(CEvent* event) override {
        std::string line = std::to_string(event->typeId());
        auto named = [&line](BaseNode* node, NameId name) {
            line += " ";
            if (node) line += std::string(node->getName().str().c_str()) + ":";
            line += name.str().c_str();
        };
        if (auto* e = dynamic_cast<CEventSceneNodeStateStarted*>(event)) named(nullptr, e->name);
        if (auto* e = dynamic_cast<CEventSceneNodeStateEnded*>(event)) {
            named(nullptr, e->name);
            line += e->interrupted ? " interrupted" : "";
        }
        if (auto* e = dynamic_cast<CEventSceneNodeStateMissing*>(event)) named(e->node, e->name);
        if (auto* e = dynamic_cast<CEventSceneNodeStateFinished*>(event)) named(e->node, e->name);
        if (auto* e = dynamic_cast<CEventSceneChildrenStateStarted*>(event)) named(e->node, e->name);
        if (auto* e = dynamic_cast<CEventSceneChildrenStateFinished*>(event)) named(e->node, e->name);
        if (auto* e = dynamic_cast<CEventSceneAnimatorFinished*>(event)) {
            line += " t" + std::to_string(e->timeInKeyMs) + (e->looped ? " looped" : "");
        }
        lines.push_back(line);
        if (action && event->typeId() == actionType) {
            auto run = std::move(action);
            action = nullptr;
            run(event);
        }
        for (u32 id : take) {
            if (id == event->typeId()) return true;
        }
        return false;
    }

    // "76 Show", "80 Child:Show", ... : the type id, then for node events
    // the node's name and the state name.
    std::vector<std::string> lines;
    std::vector<u32> take;
    // Runs once for the given type id, before answering.
    u32 actionType = 0;
    std::function<void(CEvent*)> action;

protected:
    ~EventLog() override = default;
};


// One key of a track on "Position": the time, the X, Y of the value, the
// interpolation and the goto.
struct TrackKey {
    u32 time;
    f32 x;
    f32 y;
    s32 interpolation = KeyInterpolation::Linear;
    s32 gotoIndex = -1;
};

// A key-frame animator moving "Position" through the keys.
inline RefHandle<KeyFrame> positionTrack(const std::vector<TrackKey>& keys) {
    RefHandle<KeyFrame> track = makeRef<KeyFrame>();
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Position", CPropertyDataVector3d::create({0, 0, 0}));
    track->setProperties(set);
    for (const TrackKey& k : keys) {
        AnimationKey key;
        key.time = k.time;
        key.interpolation = k.interpolation;
        key.gotoIndex = k.gotoIndex;
        key.values.push_back(CPropertyDataVector3d::create({k.x, k.y, 0}));
        track->addKey(key);
    }
    return track;
}

// A one-step animator setting "Visible".
inline RefHandle<SetProps> setVisible(bool visible) {
    RefHandle<SetProps> animator = makeRef<SetProps>();
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Visible", CPropertyDataBool::create(visible));
    animator->setProperties(set);
    return animator;
}

// The stock animators by class name.
class TestAnimatorFactory : public AnimatorFactory {
public:
    RefHandle<Base> createAnimator(const stringw& className, const ResourceKey&) override {
        if (className == u"KeyFrame") return makeRef<KeyFrame>();
        if (className == u"SetProps") return makeRef<SetProps>();
        if (className == u"SetStates") return makeRef<SetStates>();
        return nullptr;
    }
};

// A reader over an XML text (UTF-8, no mark).
inline RefHandle<XmlReader> xmlReader(const std::string& text) {
    // The reader takes the whole text at once; the file only lends it.
    RefHandle<MemoryFile> file = makeRef<MemoryFile>(const_cast<char*>(text.data()), static_cast<s32>(text.size()),
                                                     stringw(u"test.xml"), false);
    return RefHandle<XmlReader>::adopt(createXmlReaderFromFile(file.get()));
}

// Moves the reader onto the first element of that name.
inline bool readToElement(XmlReader& reader, const c16* name) {
    while (reader.read()) {
        if (reader.getNodeType() == XmlNodeType::Element && reader.getNodeName() == name) return true;
    }
    return false;
}

// What write puts out, as 8-bit text without any byte-order mark (the tests
// write ASCII only), line breaks as "\n".
inline std::string writtenXml(const std::function<void(XmlWriter&)>& write) {
    RefHandle<CVirtualFile> file = makeRef<CVirtualFile>(stringw(u"out.xml"), 256);
    {
        RefHandle<XmlWriter> writer = RefHandle<XmlWriter>::adopt(createXmlWriterFromFile(file.get()));
        write(*writer);
    }
    (void)file->seek(0);
    std::vector<u8> bytes(static_cast<size_t>(file->getSize()));
    (void)file->read(bytes.data(), static_cast<s32>(bytes.size()));
    std::string text;
    const size_t start = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        const char c = static_cast<char>(bytes[i]);
        if (c != '\r') text += c;
    }
    return text;
}

}  // namespace kyr::test
