// The cost hint: filling the item rows from cost and produce maps, the
// captions and the spoken line, widening the rows to the captions, and
// placing the hint next to its target.
#include "game/nodes/hint_node.h"

#include "engine/core/text_convert.h"
#include "engine/nodes/sprite_node.h"
#include "game/base/game_globals.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/nodes/level_scene_view.h"
#include "game/nodes/node_numbers.h"

#include <cmath>

namespace game {

namespace {

namespace hn = names::nodes;

f32 widthOf(const BaseNode* node) { return node ? node->getBounds().X : 0.0f; }
f32 heightOf(const BaseNode* node) { return node ? node->getBounds().Y : 0.0f; }

void setWidth(BaseNode* node, f32 width) { node->setBoundsXY(width, node->getBounds().Y); }

BaseNode* childOf(const BaseNode* parent, NameId name, u32 kind = NodeTypeId::Base) {
    if (!parent) return nullptr;
    BaseNode* child = parent->findChild(name, 1);
    // The kind check is what makes the static casts in nineGridChild, textChild and itemIcon
    // valid: a child with the right name but another type comes back as null.
    return child && child->isKindOf(kind) ? child : nullptr;
}

NineGridSpriteNode* nineGridChild(const BaseNode* parent, NameId name) {
    return static_cast<NineGridSpriteNode*>(childOf(parent, name, NodeTypeId::NineGridSprite));
}

TextNode* textChild(const BaseNode* parent, NameId name) {
    return static_cast<TextNode*>(childOf(parent, name, NodeTypeId::Text));
}

// The first child of a node, when it is a control.
ControlNode* firstControl(const BaseNode* node) {
    if (!node || node->getChildren().empty()) return nullptr;
    BaseNode* first = node->getChildren()[0];
    return first->isKindOf(NodeTypeId::Control) ? static_cast<ControlNode*>(first) : nullptr;
}

// The icon of an item: the "Bg" sprite of its template root.
SpriteNode* itemIcon(const ControlNode* item) {
    if (!item) return nullptr;
    return static_cast<SpriteNode*>(childOf(item->getTemplateRoot(), hn::Bg(), NodeTypeId::Sprite));
}

void enter(BaseNode* node, NameId state) {
    if (node) node->setChildrenState(state, nullptr, 1);
}

bool isShown(const BaseNode* node) { return node && node->isVisible(); }

void show(BaseNode* node, bool visible) {
    if (node) node->setVisible(visible);
}

// Detaches and releases every child but the first (the item prototype).
void removeItemsAfterPrototype(BaseNode* itemsBg) {
    // Removal runs from the back so that index 0, the prototype, keeps its place; fillRow clones
    // it on the next fill and could not build items without it.
    while (itemsBg->getChildren().size() > 1) {
        (void)itemsBg->removeChild(itemsBg->getChildren()[itemsBg->getChildren().size() - 1]);
    }
}

// The laid-out width of a node's first child when that is a visible text.
f32 visibleTextWidth(const BaseNode* node) {
    if (node->getChildren().empty()) return 0.0f;
    const BaseNode* first = node->getChildren()[0];
    if (!first->isKindOf(NodeTypeId::Text) || !first->isVisible()) return 0.0f;
    return static_cast<const TextNode*>(first)->getWidestLine();
}

}  // namespace

GHintNode::GHintNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

GHintNode::~GHintNode() = default;

bool GHintNode::isStockResource(NameId name) {
    return name == names::Food() || name == names::Gold() || name == names::Materials() || name == names::Stone();
}

void GHintNode::applyTemplate() {
    ControlNode::applyTemplate();
    if (templateName_.empty()) return;
    const ControlNode* root = getTemplateRoot();
    build_ = childOf(root, hn::Build());
    produceRow_ = childOf(root, hn::Produce());
    equal_ = childOf(root, hn::Equal());
    upperText_ = childOf(root, hn::UpperText());
    lowerText_ = childOf(root, hn::LowerText());
    arrow_ = childOf(root, hn::Arrow());
}

bool GHintNode::hasAllParts() const {
    // arrow_ is not part of this test. placeNearTarget, which needs it, checks it separately, and
    // contentHeight counts a missing arrow as 0.
    return build_ && equal_ && produceRow_ && upperText_ && lowerText_;
}

// ---- The level's answers ----

NameId GHintNode::itemState(NameId resource, s32 amount) const {
    if (!level_) return NameId();
    // A character resource that lacks workers is not yet refused: it falls through to the stock
    // test, and enough stock still enables it.
    if (level_->isCharacterResource(resource) && level_->hasWorkers(resource, amount)) return hn::Enabled();
    return level_->hasStock(resource, amount) ? hn::Enabled() : hn::Disabled();
}

map<NameId, s32> GHintNode::shortfall(const map<NameId, s32>& cost) const {
    map<NameId, s32> missing;
    for (auto it = cost.getIterator(); !it.atEnd(); ++it) {
        const NameId r = it->key;
        const s32 have = level_->hasWorkerKind(r) ? level_->availableWorkers(r) : level_->getStock(r);
        if (have < it->value) missing[r] = limits::subAmount(have, it->value);
    }
    return missing;
}

array<NameId> GHintNode::orderItems(const map<NameId, s32>& amounts) const {
    array<NameId> ordered;
    if (!level_ || !level_->hasMajorOffice()) return ordered;
    // Characters and items the office can send first, then the others, then
    // the stock resources, each group in name order.
    for (s32 group = 0; group < 3; ++group) {
        for (auto it = amounts.getIterator(); !it.atEnd(); ++it) {
            const NameId r = it->key;
            // Zero amounts get no item. A resource's rank matches exactly one of the three groups,
            // so it is added once, and running over the map again for each group keeps the order
            // without a sort.
            if (it->value == 0) continue;
            const bool stock = isStockResource(r);
            const s32 rank = stock ? 2 : (level_->availableWorkers(r) >= 1 ? 0 : 1);
            if (rank == group) ordered.push_back(r);
        }
    }
    return ordered;
}

// ---- Filling the rows ----

f32 GHintNode::setAmountText(ControlNode* item, const vector3d& size, NameId resource, s32 amount, bool buildRow) {
    // The result is the room the amount takes beside the icon, gap included, and 0 when the text
    // stays hidden; fillRow adds it to its running x.
    TextNode* text = textChild(item, hn::Text());
    if (!level_ || !text) return 0.0f;
    const bool visible = level_->isAmountVisible(resource);
    text->setVisible(visible);
    if (!visible) return 0.0f;
    if (amount <= 1 && !isStockResource(resource)) {
        // A single character or item shows its icon alone.
        text->setVisible(false);
        return 0.0f;
    }
    stringw shown = formatGroupedNumber(amount, thousandsDelimiter);
    if (!buildRow) {
        const s32 limit = limits_[resource];
        // In the produce row a limit above the amount is added behind a slash: amount 20 with
        // limit 50 reads 20/50, while a limit of 20 or less leaves a plain 20.
        if (limit > amount) {
            shown.append(u"/");
            shown.append(formatGroupedNumber(limit, thousandsDelimiter));
        }
    }
    text->setText(shown);
    text->setPositionXY(snap(size.X + kAmountGap), snap((size.Y - heightOf(text)) / 2.0f));
    return text->getWidestLine() + kAmountGap;
}

// Fills one row by cloning the prototype for each ordered resource, then sizes the background and
// the row to the items. single tells that the other row is empty, so this row stands alone and
// keeps its full background width. An empty map hides the row.
bool GHintNode::fillRow(BaseNode* row, const map<NameId, s32>& amounts, bool buildRow, bool single) {
    if (!row) return false;
    if (amounts.size() == 0) {
        row->setVisible(false);
        return false;
    }
    show(childOf(row, hn::Replica()), false);
    NineGridSpriteNode* itemsBg = nineGridChild(row, hn::ItemsBg());
    if (!itemsBg) return false;
    const array<NameId> order = orderItems(amounts);
    ControlNode* prototype = firstControl(itemsBg);
    if (!prototype) return false;
    prototype->setVisible(false);

    const f32 rowHeight = heightOf(itemsBg);
    f32 x = itemsBg->getTopLeftDelta().X;
    removeItemsAfterPrototype(itemsBg);

    // A stock resource waits for a second one to share its column.
    bool pending = false;
    f32 firstTextWidth = 0.0f;
    for (NameId r : order) {
        const s32 n = amounts.find(r)->value;
        // The branch for a second stock item finds the first one as the last child but one, so the
        // clone has to be the newest child of itemsBg, with nothing else added in between.
        RefHandle<BaseNode> copy = prototype->clone(itemsBg);
        auto* item = static_cast<ControlNode*>(copy.get());
        const NameId state = buildRow ? itemState(r, n) : hn::Produce();
        enter(item, r);
        enter(item, state);
        // The entered state is stored with the item so that updateItemStates can skip items whose
        // state has not changed.
        items_[r] = HintItem{TypedNodeRef<ControlNode, NodeTypeId::Control>(item), state};
        item->setVisible(true);

        const SpriteNode* icon = itemIcon(item);
        if (!icon) continue;
        const vector3d s = icon->getBounds();
        item->setBounds(s);
        if (!pending) {
            const f32 w = setAmountText(item, s, r, n, buildRow);
            if (isStockResource(r)) {
                // orderItems puts stock resources last, so nothing else can come between two that
                // share a column. A third one opens a new column, and one left without a partner
                // stays centred in the row's height.
                pending = true;
                firstTextWidth = w;
            }
            item->setPosition(vector3d(snap(x), snap(rowHeight / 2.0f - s.Y / 2.0f), 1.0f));
            x += s.X + kItemGap + w;
            continue;
        }
        // The second stock resource of a column goes under the first.
        pending = false;
        const array<BaseNode*>& items = itemsBg->getChildren();
        BaseNode* previous = items.size() >= 2 ? items[items.size() - 2] : nullptr;
        const SpriteNode* previousIcon =
            previous && previous->isKindOf(NodeTypeId::Control) ? itemIcon(static_cast<ControlNode*>(previous)) : nullptr;
        if (!previousIcon) continue;
        const vector3d p = previousIcon->getBounds();
        const f32 columnWidth = p.X > s.X ? p.X : s.X;
        // Both icons are centred on the middle of the column. With the first icon 40 wide at x 10
        // and the second 50 wide, the centre is 35, so the first moves to 15 and the second goes
        // to 10.
        const f32 centre = previous->getPosition().X + columnWidth / 2.0f;
        previous->setPosition(vector3d(snap(centre - p.X / 2.0f), kColumnInset, 1.0f));
        item->setPosition(vector3d(snap(centre - s.X / 2.0f), snap(rowHeight - kColumnInset - p.Y), 1.0f));
        // x already holds the first item's icon and text, so just the excess of the second is
        // added. Icons of 40 and 50 with texts of 30 and 45 add 10 and 15, which makes the column
        // as wide as the wider icon plus the wider text.
        if (s.X > p.X) x += s.X - p.X;
        const f32 w = setAmountText(item, s, r, n, buildRow);
        if (w > firstTextWidth) x += w - firstTextWidth;
    }

    // The last gap is taken off and the right inset added. With x = 90, a gap of 10 and insets of
    // 8, the background is 88 wide. When both rows show, the row is 80: the build background hangs
    // 8 over its row's right edge, and the produce background starts 8 to the left of its row.
    const f32 bgWidth = x - kItemGap + itemsBg->getBottomRightDelta().X;
    const f32 rowWidth = single ? bgWidth : bgWidth - itemsBg->getTopLeftDelta().X;
    const f32 bgX = !buildRow && !single ? -itemsBg->getTopLeftDelta().X : 0.0f;
    itemsBg->setPositionXY(bgX, itemsBg->getPosition().Y);
    setWidth(itemsBg, bgWidth);
    row->setBounds(vector3d(rowWidth, heightOf(itemsBg), row->getBounds().Z));
    row->setVisible(true);
    return true;
}

// Picks the template's Small or Big state by measuring real icons: the prototype icon of the
// produce row is put into the state of each wanted resource and its height is read. Small needs
// icons below the limit and fewer than two stock costs, since two would share a column. It reads
// cost_ and produce_, so these must be set first.
void GHintNode::chooseSizeState() {
    SpriteNode* probe = nullptr;
    if (NineGridSpriteNode* itemsBg = nineGridChild(produceRow_.get(), hn::ItemsBg())) {
        if (ControlNode* first = firstControl(itemsBg); first && first->getTemplateRoot()) probe = itemIcon(first);
    }
    bool small = true;
    s32 stockCount = 0;
    auto probeTest = [&](NameId r) {
        if (!probe) return;
        probe->setState(r, nullptr, NameId());
        small = small && heightOf(probe) < kSmallIconHeight;
    };
    for (auto it = cost_.getIterator(); !it.atEnd(); ++it) {
        if (it->value <= 0) continue;
        if (isStockResource(it->key)) ++stockCount;
        probeTest(it->key);
    }
    for (auto it = produce_.getIterator(); !it.atEnd(); ++it) {
        if (it->value > 0) probeTest(it->key);
    }
    if (ControlNode* root = getTemplateRoot()) enter(root, small && stockCount < 2 ? hn::Small() : hn::Big());
}

// ---- Captions and the spoken line ----

void GHintNode::setCaption(BaseNode* caption, const stringw& text, bool upper, bool adjust) {
    if (!caption) return;
    if (text.empty()) {
        caption->setVisible(false);
        return;
    }
    caption->setVisible(true);
    TextNode* label = textChild(caption, hn::Text());
    NineGridSpriteNode* bg = nineGridChild(caption, hn::Bg());
    if (!label || !bg) return;
    label->setText(text);
    // Insets of 6 on both sides and a line of 88 give a width of 100; with the background at 0 the
    // label then starts at (100 - 88) / 2 = 6.
    const f32 w = snap(bg->getBottomRightDelta().X + label->getWidestLine() + bg->getTopLeftDelta().X);
    const f32 adjustment = !adjust ? 0.0f : (upper ? kUpperCaptionAdjust : kLowerCaptionAdjust);
    const f32 h = label->getTextHeight() + bg->getBottomRightDelta().Y + bg->getTopLeftDelta().Y + adjustment;
    bg->setBoundsXY(w, h);
    caption->setBounds(bg->getBounds());
    label->setPositionXY((bg->getPosition().X + w - label->getWidestLine()) / 2.0f,
                         bg->getPosition().Y + bg->getTopLeftDelta().Y);
}

// Uses a row for a spoken line instead of items: the clones are removed, the prototype is hidden
// and the replica text is shown in their place. The background is then sized around the text.
void GHintNode::showReplica(BaseNode* row, const stringw& text) {
    NineGridSpriteNode* itemsBg = nineGridChild(row, hn::ItemsBg());
    TextNode* replica = textChild(row, hn::Replica());
    ControlNode* prototype = firstControl(itemsBg);
    if (!itemsBg || !replica || !prototype) return;
    enter(getTemplateRoot(), hn::Small());
    prototype->setVisible(false);
    replica->setVisible(true);
    removeItemsAfterPrototype(itemsBg);

    replica->setText(text);
    f32 w = replica->getWidestLine();
    if (w > kReplicaBreakWidth) {
        // Two lines, broken at the space nearest the middle of the text as
        // the player reads it.
        stringw broken = replica->getDisplayText();
        const s32 length = static_cast<s32>(broken.size());
        const s32 mid = length / 2;
        s32 after = -1, before = -1;
        for (s32 i = mid; i < length; ++i) {
            if (broken[static_cast<u32>(i)] == u' ') {
                after = i;
                break;
            }
        }
        for (s32 i = mid < length ? mid : length - 1; i >= 0; --i) {
            if (broken[static_cast<u32>(i)] == u' ') {
                before = i;
                break;
            }
        }
        s32 at = mid;
        if (after < 0 && before >= 0) {
            at = before;
        } else if (before < 0 && after >= 0) {
            at = after;
        } else if (before >= 0 && after >= 0) {
            // On a tie the earlier space wins. In "one two three four" the length is 18 and the
            // middle 9; the spaces at 13 and 7 are 4 and 2 away, so the break goes to 7. A text
            // without spaces is cut in the middle.
            at = after - mid < mid - before ? after : before;
        }
        broken.insertChar(u'\n', static_cast<u32>(at));
        replica->setText(broken);
        replica->setState(hn::Multiline(), nullptr, NameId());
        // The width is read again once the new text and state are in place; the one-line width
        // would make the background too wide.
        w = replica->getWidestLine();
    } else {
        replica->setState(hn::Singleline(), nullptr, NameId());
    }
    setWidth(replica, w);
    replica->setWordWrap(replica->getWordWrap());
    // The left margin of the text is repeated on the right: text at 12, background at 0 and a
    // width of 200 give 224.
    const f32 bgWidth = 2.0f * (replica->getPosition().X - itemsBg->getPosition().X) + w;
    setWidth(itemsBg, bgWidth);
    row->setBounds(vector3d(bgWidth, heightOf(itemsBg), 0.0f));
    row->setVisible(true);
}

// ---- Widths and layout ----

f32 GHintNode::rowsWidth(bool outerMargins) const {
    if (!build_ || !equal_ || !produceRow_) return 0.0f;
    f32 width = 0.0f;
    for (const BaseNode* row : {build_.get(), equal_.get(), produceRow_.get()}) {
        if (row->isVisible()) width += widthOf(row);
    }
    if (!outerMargins) {
        const NineGridSpriteNode* b = nineGridChild(build_.get(), hn::ItemsBg());
        const NineGridSpriteNode* p = nineGridChild(produceRow_.get(), hn::ItemsBg());
        // Takes off the outermost insets, the build row's left and the produce row's right, so
        // that captions are compared with the space between them: rows of 180 with insets of 8
        // count as 164.
        if (b && p) width -= b->getTopLeftDelta().X + p->getBottomRightDelta().X;
    }
    return width;
}

f32 GHintNode::contentHeight() const {
    if (!hasAllParts()) return 0.0f;
    f32 rows = 0.0f;
    for (const BaseNode* row : {build_.get(), equal_.get(), produceRow_.get()}) {
        if (row->isVisible() && heightOf(row) > rows) rows = heightOf(row);
    }
    // The arrow's height is counted even while it is hidden, so toggling its visibility does not
    // change the hint's height.
    f32 height = rows + heightOf(arrow_.get());
    if (upperText_->isVisible()) height += heightOf(upperText_.get());
    if (lowerText_->isVisible()) height += heightOf(lowerText_.get());
    return height;
}

void GHintNode::spreadColumns(BaseNode* row, f32 left, f32 right) {
    BaseNode* itemsBg = childOf(row, hn::ItemsBg());
    if (!itemsBg) return;
    const f32 available = widthOf(row) - (left + right);
    // One rule in both passes: the first visible item starts a column, and
    // every later one whose x lies far enough from the column's.
    auto startsColumn = [](bool first, f32 reference, f32 x) {
        return first || std::fabs(reference - x) >= kColumnTolerance;
    };
    f32 reference = 0.0f, used = 0.0f;
    s32 columns = 0;
    bool first = true;
    for (const BaseNode* c : itemsBg->getChildren()) {
        if (!c->isVisible()) continue;
        if (startsColumn(first, reference, c->getPosition().X)) {
            reference = c->getPosition().X;
            ++columns;
            used += widthOf(c) + visibleTextWidth(c);
        }
        first = false;
    }
    // A row 200 wide with insets of 10 leaves 180. Two columns of 60 use 120, and the rest is
    // split into three gaps of 20, so the columns start at 30 and 110.
    const f32 gap = (available - used) / static_cast<f32>(columns + 1);
    f32 x = left + gap;
    f32 columnX = 0.0f;
    first = true;
    for (BaseNode* c : itemsBg->getChildren()) {
        if (!c->isVisible()) continue;
        // The old x is read before the item moves, since columns are recognised by the positions
        // fillRow gave them; comparing moved positions could split or join columns differently
        // from the first pass.
        const f32 oldX = c->getPosition().X;
        if (startsColumn(first, reference, oldX)) {
            reference = oldX;
            columnX = x;
            c->setPositionXY(snap(x), snap(c->getPosition().Y));
            x += widthOf(c) + gap + visibleTextWidth(c);
        } else {
            c->setPositionXY(snap(columnX), snap(c->getPosition().Y));
        }
        first = false;
    }
}

void GHintNode::widenRowsToCaptions(bool outerMargins) {
    if (!hasAllParts()) return;
    const f32 rowsW = rowsWidth(outerMargins);
    f32 captionW = 0.0f;
    for (const BaseNode* caption : {upperText_.get(), lowerText_.get()}) {
        if (caption->isVisible() && widthOf(caption) > captionW) captionW = widthOf(caption);
    }
    if (rowsW >= captionW) return;
    const f32 extra = captionW - (rowsW - (equal_->isVisible() ? widthOf(equal_.get()) : 0.0f));
    NineGridSpriteNode* b = nineGridChild(build_.get(), hn::ItemsBg());
    NineGridSpriteNode* p = nineGridChild(produceRow_.get(), hn::ItemsBg());
    if (!b || !p) return;
    const bool buildShown = build_->isVisible(), produceShown = produceRow_->isVisible();
    if (buildShown && produceShown) {
        // The backgrounds come first because the row widths are derived from them, and
        // spreadColumns in turn reads the finished row width.
        setWidth(b, widthOf(b) + extra / 2.0f);
        setWidth(p, widthOf(p) + extra / 2.0f);
        setWidth(build_.get(), widthOf(b) - p->getBottomRightDelta().X);
        setWidth(produceRow_.get(), widthOf(p) - p->getTopLeftDelta().X);
        spreadColumns(build_.get(), b->getTopLeftDelta().X, p->getBottomRightDelta().X);
        spreadColumns(produceRow_.get(), p->getTopLeftDelta().X, p->getBottomRightDelta().X);
    } else if (buildShown) {
        setWidth(b, widthOf(b) + extra);
        setWidth(build_.get(), widthOf(b));
        spreadColumns(build_.get(), b->getTopLeftDelta().X, b->getBottomRightDelta().X);
    } else if (produceShown) {
        setWidth(p, widthOf(p) + extra);
        setWidth(produceRow_.get(), widthOf(p));
        spreadColumns(produceRow_.get(), p->getTopLeftDelta().X, p->getBottomRightDelta().X);
    }
}

void GHintNode::layoutRows(f32 top) {
    if (!build_ || !equal_ || !produceRow_) return;
    // Hidden rows take no room, so the visible ones close up from x = 0. Widths must be final by
    // now, which is why the callers widen the rows first.
    f32 x = 0.0f;
    for (BaseNode* row : {build_.get(), equal_.get(), produceRow_.get()}) {
        if (!row->isVisible()) continue;
        row->setPositionXY(snap(x), snap(top));
        x += widthOf(row);
    }
}

// ---- The show operations ----

bool GHintNode::showBuildAndProduce(const map<NameId, s32>& cost, const map<NameId, s32>& produce,
                                    const map<NameId, s32>& limits, const stringw& upperCaption,
                                    const stringw& lowerCaption, bool deficitOnly) {
    if (!level_ || !level_->hasMajorOffice()) return false;
    // Nothing missing leaves the hint as it was, items included.
    map<NameId, s32> buildMap, produceMap;
    if (deficitOnly) {
        buildMap = shortfall(cost);
        if (buildMap.size() == 0) return false;
    }
    items_.clear();
    enter(upperText_.get(), hn::NoSingle());
    if (deficitOnly) {
        show(upperText_.get(), false);
        show(lowerText_.get(), false);
    } else {
        setCaption(upperText_.get(), upperCaption, true, true);
        setCaption(lowerText_.get(), lowerCaption, false, true);
        buildMap = cost;
        produceMap = produce;
    }
    // In deficit mode too the whole cost is kept, so updateItemStates and getDeficit work from the
    // full price and not from the shortfall on display.
    cost_ = cost;
    produce_ = produce;
    limits_ = limits;
    // The size state is entered before the rows are filled, as fillRow measures icons and
    // backgrounds whose sizes the state may change.
    chooseSizeState();
    const f32 top = isShown(upperText_.get()) ? heightOf(upperText_.get()) : 0.0f;
    (void)fillRow(build_.get(), buildMap, true, produceMap.size() == 0);
    show(equal_.get(), produceMap.size() != 0);
    (void)fillRow(produceRow_.get(), produceMap, false, buildMap.size() == 0);
    widenRowsToCaptions(false);
    layoutRows(top);
    return true;
}

bool GHintNode::showTextAndItems(const stringw& caption, const stringw& replica) {
    if (!level_) return false;
    // With no items recorded, updateItemStates finds nothing to switch, although cost_ may still
    // hold an earlier cost.
    items_.clear();
    enter(upperText_.get(), hn::NoSingle());
    setCaption(upperText_.get(), caption, true, true);
    show(lowerText_.get(), false);
    const f32 top = isShown(upperText_.get()) ? heightOf(upperText_.get()) : 0.0f;
    showReplica(build_.get(), replica);
    show(equal_.get(), false);
    show(produceRow_.get(), false);
    widenRowsToCaptions(true);
    layoutRows(top);
    return true;
}

bool GHintNode::showSingleText(const stringw& caption) {
    if (!hasAllParts()) return false;
    items_.clear();
    enter(upperText_.get(), hn::Single());
    setCaption(upperText_.get(), caption, true, false);
    BaseNode* upper = upperText_.get();
    const BaseNode* bg = childOf(upper, hn::Bg());
    if (!textChild(upper, hn::Text()) || !bg) return false;
    upper->setBounds(bg->getBounds());
    // With the rows hidden rowsWidth returns 0, and placeNearTarget then falls back to the width
    // of the upper caption.
    for (BaseNode* part : {lowerText_.get(), equal_.get(), produceRow_.get(), build_.get()}) part->setVisible(false);
    return true;
}

// ---- Placement ----

void GHintNode::placeNearTarget(BaseNode* target, const vector3d& targetSize, BaseNode* area, BaseNode* avoid,
                                bool showArrow) {
    if (!target || !area || !hasAllParts() || !arrow_) return;
    BaseNode* arrow = arrow_.get();
    arrow->setVisible(showArrow);
    const f32 depth = position_.Z;

    f32 w = rowsWidth(true);
    if (w <= 0.0f) w = widthOf(upperText_.get());
    const f32 h = contentHeight();
    setBounds(vector3d(w, h, bounds_.Z));

    // A parent without an inverse maps every point to the origin.
    const matrix4 inverse = parent_ ? matrix4(parent_->getWorldMatrix(), MatrixInverse2D) : matrix4();
    const f32 targetW = targetSize.X, targetH = targetSize.Y;
    vector2d p(target->getWorldMatrix().M[12], target->getWorldMatrix().M[13]);
    // A target mirrored in x extends to the left of its origin: origin 300 and width 80 put its
    // left edge at 220.
    if (target->getScale().X == -1.0f) p.X -= targetW;
    inverse.transformVect2D(p);
    p = vector2d(snap(p.X), snap(p.Y));
    setPositionXY(p.X, p.Y);

    // The hint goes above the target when its top stays below the parent's zero line: target y 150
    // and height 120 leave 30, while y 100 would give -20 and sends it below.
    bool above = p.Y - h > 0.0f;
    if (above && avoid && avoid->isKindOf(NodeTypeId::Control) && avoid->getParent()) {
        if (const ControlNode* root = static_cast<ControlNode*>(avoid)->getTemplateRoot()) {
            vector2d q(avoid->getPosition().X, avoid->getPosition().Y);
            avoid->getParent()->getWorldMatrix().transformVect2D(q);
            inverse.transformVect2D(q);
            const f32 bottom = q.Y + heightOf(root);
            // The avoided control counts as in the way when its left edge is not beyond the hint's
            // right edge and its bottom reaches the hint's top. The test uses the target's x, as
            // the centred nx is worked out later.
            if (q.X <= p.X + w && bottom >= p.Y - h) above = false;
        }
    }
    if (above) {
        p.Y -= h;
        setChildrenState(hn::HintUp(), nullptr, 1);
    } else {
        // Below the target the arrow sits above the hint's own origin, so its height is added:
        // target y 100, height 50 and arrow 16 give 166, with the arrow from 150 to 166.
        p.Y += targetH + heightOf(arrow);
        setChildrenState(hn::HintDown(), nullptr, 1);
        arrow->setVisible(true);
    }
    if (w == 0.0f) {
        arrow->setVisible(false);
        return;
    }

    BaseNode* build = build_.get();
    if (BaseNode* upper = upperText_.get(); upper->isVisible()) {
        upper->setPositionXY((w + build->getPosition().X - widthOf(upper)) / 2.0f,
                             build->isVisible() ? build->getPosition().Y - heightOf(upper) : 0.0f);
    }
    if (BaseNode* lower = lowerText_.get(); lower->isVisible()) {
        lower->setPositionXY((w + build->getPosition().X - widthOf(lower)) / 2.0f,
                             build->getPosition().Y + heightOf(build));
    }

    const f32 arrowW = widthOf(arrow), arrowH = heightOf(arrow);
    f32 ax = w / 2.0f - arrowW / 2.0f;
    const f32 ay = above ? h - arrowH : -arrowH;
    // A target at 20, 40 wide, with a hint of 200 gives nx = -60. The hint stops at 0 and a 20
    // wide arrow goes to 30, so its middle is at 40, the target's centre. At the right edge nx is
    // subtracted as well, because the arrow's x is relative to the hint.
    f32 nx = p.X + targetW / 2.0f - w / 2.0f;
    // At either edge the hint stops and the arrow moves to keep pointing at
    // the target's centre.
    if (nx <= 0.0f) {
        nx = 0.0f;
        ax = p.X + targetW / 2.0f - arrowW / 2.0f;
    } else if (nx + w >= widthOf(area)) {
        nx = widthOf(area) - w;
        ax = p.X + targetW / 2.0f - nx - arrowW / 2.0f;
    }
    arrow->setPositionXY(snap(ax), snap(ay));
    setPosition(vector3d(snap(nx), snap(p.Y), depth));
}

// ---- Against the stock ----

void GHintNode::updateItemStates() {
    if (tintColor_.getAlpha() < kMinUpdateAlpha) return;
    for (auto it = cost_.getIterator(); !it.atEnd(); ++it) {
        if (it->value <= 0) continue;
        const NameId wanted = itemState(it->key, it->value);
        auto entry = items_.find(it->key);
        // Resources without a recorded item are skipped, as happens in deficit mode, where just
        // the missing ones got items.
        if (entry.atEnd() || entry->value.state == wanted) continue;
        enter(entry->value.item.get(), wanted);
        entry->value.state = wanted;
    }
}

map<NameId, s32> GHintNode::getDeficit() const {
    map<NameId, s32> missing;
    if (!level_ || !level_->hasMajorOffice()) return missing;
    for (auto it = cost_.getIterator(); !it.atEnd(); ++it) {
        const NameId r = it->key;
        // A resource with at least one available worker is not listed, whatever the amount; the
        // others are listed when the stock is below the cost.
        if (level_->availableWorkers(r) > 0) continue;
        const s32 have = level_->getStock(r);
        if (have < it->value) missing[r] = limits::subAmount(it->value, have);
    }
    return missing;
}

}  // namespace game
