// The rules of the layout check over a live scene tree: a text fits its box,
// a control stays inside its panel, two click-taking controls do not
// overlap, and nothing shown lies partly outside the visible screen. Rects
// are screen pixels, from each node's world transform (which holds the
// interface's scale and its letterbox offset).
//
// Where content means one of these (an advisor's figure over a window's
// corner, a scrolling layer wider than the screen), the scene file says so
// on the node with a string property "LayoutAllows" holding one or more of
// the words "Overlap", "Outside", "Overflow" and "Panel". The nodes ignore
// the property; the check reads the scene files for it, and it holds for
// the node's whole subtree.
#pragma once

#include "engine/core/text_convert.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/base_node.h"
#include "engine/scene/control_node.h"
#include "engine/scene/scene_ids.h"
#include "game/base/game_ids.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace game::layout {

using namespace ::kyr;

struct Box {
    f32 x1 = 0.0f;
    f32 y1 = 0.0f;
    f32 x2 = 0.0f;
    f32 y2 = 0.0f;

    [[nodiscard]] f32 width() const { return x2 - x1; }
    [[nodiscard]] f32 height() const { return y2 - y1; }
    [[nodiscard]] bool empty() const { return width() <= 0.0f || height() <= 0.0f; }
    [[nodiscard]] Box intersect(const Box& o) const {
        return {std::max(x1, o.x1), std::max(y1, o.y1), std::min(x2, o.x2), std::min(y2, o.y2)};
    }
    [[nodiscard]] Box unite(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x1, o.x1), std::min(y1, o.y1), std::max(x2, o.x2), std::max(y2, o.y2)};
    }
    // Inside o, give or take the slack (rounding of scaled positions).
    [[nodiscard]] bool inside(const Box& o, f32 slack) const {
        return x1 >= o.x1 - slack && y1 >= o.y1 - slack && x2 <= o.x2 + slack && y2 <= o.y2 + slack;
    }
    [[nodiscard]] std::string text() const {
        std::ostringstream out;
        out << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
        return out.str();
    }
};

// The node's rectangle on the screen: the corners of (0, 0)-(bounds)
// through its world matrix.
inline Box screenBox(BaseNode* node) {
    node->updateIfDirty();
    const vector3d& b = node->getBounds();
    if (b.X <= 0.0f || b.Y <= 0.0f) return {};
    const matrix4& m = node->getWorldMatrix();
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const vector2d& corner : {vector2d(0.0f, 0.0f), vector2d(b.X, 0.0f), vector2d(0.0f, b.Y), vector2d(b.X, b.Y)}) {
        vector2d p = corner;
        m.transformVect2D(p);
        box.x1 = std::min(box.x1, p.X);
        box.y1 = std::min(box.y1, p.Y);
        box.x2 = std::max(box.x2, p.X);
        box.y2 = std::max(box.y2, p.Y);
    }
    return box;
}

// ---- What the scene files allow ----

// One "LayoutAllows" of a scene file: the names from the file's root to the
// node, and the words.
struct Allowance {
    std::string file;
    std::vector<std::string> path;
    std::string words;
};

namespace detail {
inline std::string attribute(const std::string& tag, const char* name) {
    const std::string key = std::string(name) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return {};
    const size_t end = tag.find('"', at + key.size());
    return end == std::string::npos ? std::string() : tag.substr(at + key.size(), end - at - key.size());
}
}  // namespace detail

// Reads the allowances of one scene file (its nodes' own "Properties"
// only, not the property sets of its states).
inline std::vector<Allowance> readAllowances(const std::filesystem::path& file, const std::string& shownName) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string xml = all.str();
    std::vector<Allowance> found;
    std::vector<std::string> names;
    std::vector<std::string> words;
    int inProperties = 0;  // depth of a node's own Properties element
    int inStates = 0;
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string::npos) {
        const size_t end = xml.find('>', at);
        if (end == std::string::npos) break;
        const std::string tag = xml.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
        const bool closing = tag[0] == '/';
        const bool selfClosing = tag.back() == '/';
        const std::string element = tag.substr(closing ? 1 : 0, tag.find_first_of(" /", closing ? 1 : 0));
        if (element == "SceneNode") {
            if (closing) {
                if (!names.empty()) {
                    if (!words.back().empty()) found.push_back({shownName, names, words.back()});
                    names.pop_back();
                    words.pop_back();
                }
            } else if (!selfClosing) {
                names.emplace_back();
                words.emplace_back();
            }
        } else if (element == "States") {
            inStates += closing ? -1 : (selfClosing ? 0 : 1);
        } else if (element == "Properties" && inStates == 0) {
            inProperties = closing ? 0 : (selfClosing ? 0 : 1);
        } else if (inProperties && inStates == 0 && !names.empty()) {
            const std::string name = detail::attribute(tag, "Name");
            if (name == "Name") names.back() = detail::attribute(tag, "Value");
            if (name == "LayoutAllows") words.back() = detail::attribute(tag, "Value");
        }
    }
    return found;
}

// ---- The walk ----

struct Finding {
    std::string rule;
    std::string node;
    std::string detail;
};

class LayoutCheck {
public:
    // screen: the visible part of the screen in pixels; allowances: those
    // of every file the tree may hold nodes of.
    LayoutCheck(const Box& screen, std::vector<Allowance> allowances)
        : screen_(screen), allowances_(std::move(allowances)) {}

    // Walks the tree under root (a scene), through the copies of the
    // controls' templates; subtrees of other scene managers (the level's
    // world) are not interface and are left out.
    void check(BaseNode* root) {
        controls_.clear();
        widgets_.clear();
        backgrounds_.clear();
        std::vector<BaseNode*> chain;
        walk(root, chain, nullptr);
        checkPanels();
        for (size_t i = 0; i < controls_.size(); ++i) {
            for (size_t j = i + 1; j < controls_.size(); ++j) {
                const Shown& a = controls_[i];
                const Shown& b = controls_[j];
                const Box both = a.box.intersect(b.box);
                if (both.width() < kSlack || both.height() < kSlack) continue;
                if (allows(a.names, "Overlap") || allows(b.names, "Overlap")) continue;
                report("overlap", a.names, "click area " + a.box.text() + " overlaps " + joined(b.names) + " " +
                                                 b.box.text());
            }
        }
    }

    [[nodiscard]] const std::vector<Finding>& findings() const { return findings_; }

    // What the node and its subtree put on the screen, empty when nothing.
    [[nodiscard]] static Box drawnExtent(BaseNode* node) { return extentBelow(node); }

    static constexpr f32 kSlack = 1.5f;

private:
    struct Shown {
        std::vector<std::string> names;
        Box box;
        BaseNode* node = nullptr;
    };

    static std::string nameOf(BaseNode* node) {
        const c8* text = node->getName().str().c_str();
        return text && *text ? std::string(text) : std::string("(") + node->classNameA().c_str() + ")";
    }
    static std::string joined(const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names) out += (out.empty() ? "" : "/") + name;
        return out;
    }

    // An allowance holds when its path ends at the node or at one of its
    // ancestors.
    [[nodiscard]] bool allows(const std::vector<std::string>& names, const char* word) const {
        for (const Allowance& allowance : allowances_) {
            if (allowance.words.find(word) == std::string::npos || allowance.path.empty()) continue;
            for (size_t end = names.size(); end >= allowance.path.size(); --end) {
                if (std::equal(allowance.path.begin(), allowance.path.end(),
                               names.begin() + static_cast<std::ptrdiff_t>(end - allowance.path.size()))) {
                    return true;
                }
                if (end == allowance.path.size()) break;
            }
        }
        return false;
    }

    void report(const char* rule, const std::vector<std::string>& names, const std::string& detail) {
        findings_.push_back({rule, joined(names), detail});
    }

    // Whether the node puts anything on the screen: a picture, a shape or
    // a text that is not empty. Groups and measures draw nothing.
    static bool draws(BaseNode* node) {
        if (node->isKindOf(NodeTypeId::Text)) return !static_cast<TextNode*>(node)->getDisplayText().empty();
        return node->isKindOf(NodeTypeId::Sprite) || node->isKindOf(NodeTypeId::NineGridSprite) ||
               node->isKindOf(NodeTypeId::Polygon) || node->isKindOf(GameTypeId::RectangleNode);
    }

    // Everything the control draws: its own click box and what it and its
    // template draw.
    static Box extentOf(BaseNode* node) {
        Box box = screenBox(node);
        return box.unite(drawnBelow(node));
    }
    static Box drawnBelow(BaseNode* node) {
        Box box;
        if (node->isKindOf(NodeTypeId::Control)) {
            if (ControlNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) box = box.unite(extentBelow(root));
        }
        for (BaseNode* child : node->getChildren()) box = box.unite(extentBelow(child));
        return box;
    }
    static Box extentBelow(BaseNode* node) {
        if (!node->isVisible() || node->getWorldColor().getAlpha() == 0) return {};
        const Box own = draws(node) ? screenBox(node) : Box{};
        return own.unite(drawnBelow(node));
    }

    // A widget: a control that is one thing to the player (a button, a
    // slider, a list, a map place), as opposed to a plain ControlNode or a
    // scene that only groups others.
    static bool isWidget(BaseNode* node) {
        if (!node->isKindOf(NodeTypeId::Control) || node->isKindOf(NodeTypeId::Scene)) return false;
        auto* control = static_cast<ControlNode*>(node);
        return control->getTemplateRoot() || std::string(node->classNameA().c_str()) != "ControlNode";
    }

    void walk(BaseNode* node, std::vector<BaseNode*>& chain, BaseNode* insideWidget) {
        if (!node || !node->isVisible()) return;
        node->updateIfDirty();
        if (node->getWorldColor().getAlpha() == 0) return;
        if (!chain.empty() && node->isKindOf(NodeTypeId::SceneManager)) return;
        chain.push_back(node);
        std::vector<std::string> names;
        for (BaseNode* link : chain) names.push_back(nameOf(link));
        const Box box = screenBox(node);
        if (!box.empty() && draws(node)) {
            checkText(node, names);
            checkScreen(box, names);
        }
        const bool widget = !insideWidget && isWidget(node);
        if (widget) {
            auto* c = static_cast<ControlNode*>(node);
            const Box drawn = extentOf(node);
            if (!drawn.empty()) widgets_.push_back({names, drawn, node});
            // One that takes the clicks of the whole screen (the 4:3 part
            // of a wide one at least) is a backdrop the others lie on.
            const bool backdrop = box.y1 <= screen_.y1 + kSlack && box.y2 >= screen_.y2 - kSlack &&
                                  box.width() >= screen_.height() * 4.0f / 3.0f - kSlack;
            if (c->isEnabled() && c->getCanBeHit() && !box.empty() && !backdrop) controls_.push_back({names, box, node});
        } else if (!insideWidget && !box.empty() &&
                   (node->isKindOf(NodeTypeId::Sprite) || node->isKindOf(NodeTypeId::NineGridSprite)) &&
                   (box.width() < screen_.width() - kSlack || box.height() < screen_.height() - kSlack) &&
                   box.inside(screen_, kSlack)) {
            backgrounds_.push_back({names, box, node});
        }
        BaseNode* nextInside = widget ? node : insideWidget;
        if (node->isKindOf(NodeTypeId::Control)) {
            if (ControlNode* root = static_cast<ControlNode*>(node)->getTemplateRoot()) walk(root, chain, nextInside);
        }
        for (BaseNode* child : node->getChildren()) walk(child, chain, nextInside);
        chain.pop_back();
    }

    static bool above(const BaseNode* up, const BaseNode* node) {
        for (const BaseNode* p = node ? node->getParent() : nullptr; p; p = p->getParent()) {
            if (p == up) return true;
        }
        return false;
    }

    // A widget's panel: the smallest picture behind it (not part of it)
    // that holds the middle of its own box; all it draws stays inside.
    void checkPanels() {
        for (const Shown& w : widgets_) {
            const Box own = screenBox(w.node);
            if (own.empty()) continue;
            const f32 cx = (own.x1 + own.x2) * 0.5f;
            const f32 cy = (own.y1 + own.y2) * 0.5f;
            const Shown* panel = nullptr;
            for (const Shown& b : backgrounds_) {
                if (above(w.node, b.node) || above(b.node, w.node)) continue;
                if (cx < b.box.x1 || cx > b.box.x2 || cy < b.box.y1 || cy > b.box.y2) continue;
                if (!panel || b.box.width() * b.box.height() < panel->box.width() * panel->box.height()) panel = &b;
            }
            if (!panel || w.box.inside(panel->box, kSlack) || allows(w.names, "Panel")) continue;
            report("panel", w.names, "drawn at " + w.box.text() + ", leaves its panel " + joined(panel->names) + " " +
                                         panel->box.text());
        }
    }

    void checkText(BaseNode* node, const std::vector<std::string>& names) {
        if (!node->isKindOf(NodeTypeId::Text)) return;
        auto* text = static_cast<TextNode*>(node);
        if (text->getDisplayText().empty() || !text->getFont() || allows(names, "Overflow")) return;
        const vector3d& b = node->getBounds();
        const f32 width = text->getWidestLine();
        const f32 height = text->getTextHeight();
        if (width > b.X + kSlack || height > b.Y + kSlack) {
            std::ostringstream out;
            out << "text \"" << kyr::toUtf8(text->getDisplayText()) << "\" needs " << width << " x " << height
                << " in a box of " << b.X << " x " << b.Y << " at " << screenBox(node).text();
            report("text", names, out.str());
        }
    }

    // Partly outside the visible screen: cut at an edge it does not span.
    void checkScreen(const Box& box, const std::vector<std::string>& names) {
        const Box shown = box.intersect(screen_);
        if (shown.empty() || box.inside(screen_, kSlack)) return;
        const bool spansX = box.x1 <= screen_.x1 + kSlack && box.x2 >= screen_.x2 - kSlack;
        const bool spansY = box.y1 <= screen_.y1 + kSlack && box.y2 >= screen_.y2 - kSlack;
        const bool cutX = box.x1 < screen_.x1 - kSlack || box.x2 > screen_.x2 + kSlack;
        const bool cutY = box.y1 < screen_.y1 - kSlack || box.y2 > screen_.y2 + kSlack;
        if ((!cutX || spansX) && (!cutY || spansY)) return;
        if (allows(names, "Outside")) return;
        report("screen", names, box.text() + " lies partly outside the visible screen " + screen_.text());
    }

    Box screen_;
    std::vector<Allowance> allowances_;
    std::vector<Shown> controls_;
    std::vector<Shown> widgets_;
    std::vector<Shown> backgrounds_;
    std::vector<Finding> findings_;
};

}  // namespace game::layout
