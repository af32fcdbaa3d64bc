// The one-step animators: setting property values and switching states, and
// their XML forms.
#include "engine/scene/set_animators.h"

#include "engine/core/xml_reader.h"
#include "engine/core/xml_writer.h"
#include "engine/scene/base_node.h"

#include <vector>

namespace kyr {

// Implements two animators that do their work in a single apply call. SetProps turns property
// names into table indices when it gets its target and uses those indices in apply, while
// SetStates looks its children up by name at apply time. Both hold the target during the work and
// stop once target_ no longer points to it. Clones take the name and the data but not the target,
// so setTarget has to come before apply.
void StepAnimator::writeOpening(XmlWriter& writer, const stringw& elementName) const {
    if (name_.empty()) {
        writer.writeElement(elementName.c_str(), false, u"Type", className().c_str());
    } else {
        const stringw name(name_.str().c_str());
        writer.writeElement(elementName.c_str(), false, u"Type", className().c_str(), u"Name", name.c_str());
    }
    writer.writeLineBreak();
}

// ---- SetProps ----

SetProps::SetProps() : properties_(makeRef<PropertySet>()) {}

const stringw& SetProps::className() const {
    // Built once and kept for the program's life, so the returned reference stays valid.
    static const stringw name(u"SetProps");
    return name;
}

const stringc& SetProps::classNameA() const {
    static const stringc name("SetProps");
    return name;
}

void SetProps::setTarget(BaseNode* target) {
    target_ = target;
    if (!target || !properties_ || properties_->getCount() == 0) return;
    const PropertyTable& table = target->getPropertyTable();
    indexMap_.clear();
    // The map runs parallel to the set. If the name at position 1 is found at table index 7,
    // indexMap_[1] is 7, and apply passes value 1 to the setter of property 7. Names must
    // therefore be added in set order, without gaps, even when one is not found.
    for (u32 i = 0; i < properties_->getCount(); ++i) indexMap_.push_back(table.indexOf(properties_->getName(i)));
}

void SetProps::setProperties(const RefHandle<PropertySet>& set) {
    // A null set becomes an empty one, so getProperties still has a set to return.
    properties_ = set ? set : makeRef<PropertySet>();
    // Cleared here because setTarget returns early without a target or with an empty set, which
    // would leave the old set's indices behind.
    indexMap_.clear();
    setTarget(target_);
}

void SetProps::apply(f32, bool applyValues) {
    if (!applyValues || !target_ || !properties_) return;
    RefHandle<BaseNode> target = detail::holdWhileDelivering(target_);
    // A setter may lead to setProperties, so this handle keeps the set being walked alive.
    RefHandle<PropertySet> set = properties_;
    const PropertyTable& table = target->getPropertyTable();
    // The map can be shorter than the set: after readXml it is empty, and nothing is applied until
    // setTarget fills it.
    for (u32 i = 0; i < set->getCount() && i < indexMap_.size(); ++i) {
        const s32 index = indexMap_[i];
        // A name the target does not know, or a property without a setter, is passed over and the
        // remaining values are still set.
        if (index < 0 || static_cast<u32>(index) >= table.size() || !table[index].setter) continue;
        table[index].setter(*target, set->valueAt(i));
        // The node let go of the state while a value was being set.
        if (target_ != target.get()) return;
    }
}

void SetProps::readXml(XmlReader& reader, ContentLookup* owner, const stringw& elementName) {
    properties_ = makeRef<PropertySet>(owner);
    // The old indices belong to the replaced set. The target has to be set again after reading,
    // since reading does not rebuild the map.
    indexMap_.clear();
    (void)properties_->readXml(&reader, true, elementName);
}

void SetProps::writeXml(XmlWriter& writer, const stringw& elementName) const {
    writeOpening(writer, elementName);
    if (properties_ && properties_->getCount() > 0) (void)properties_->writeXml(&writer, false, elementName, false);
    writer.writeClosingTag(elementName.c_str());
    writer.writeLineBreak();
}

RefHandle<Base> SetProps::clone() const {
    RefHandle<SetProps> copy = makeRef<SetProps>();
    copy->name_ = name_;
    // The set is cloned rather than shared, so replacing a value in one animator's set does not
    // alter the other's. The index map is left for the copy's own setTarget to build.
    if (properties_) copy->properties_ = properties_->clone();
    return copy;
}

// ---- SetStates ----

const stringw& SetStates::className() const {
    static const stringw name(u"SetStates");
    return name;
}

const stringc& SetStates::classNameA() const {
    static const stringc name("SetStates");
    return name;
}

void SetStates::apply(f32, bool applyValues) {
    if (!applyValues || !target_) return;
    RefHandle<BaseNode> target = detail::holdWhileDelivering(target_);
    // The entries as they are now: state changes run handlers of all kinds.
    const array<Entry> entries = entries_;
    for (const Entry& entry : entries) {
        // A state change may release or replace the target, so this is tested before each entry
        // and again before each named child.
        if (target_ != target.get()) return;
        if (entry.state.empty()) continue;
        if (entry.children.empty()) {
            target->setChildrenState(entry.state, nullptr, 1);
            continue;
        }
        for (const NameId& childName : entry.children) {
            if (target_ != target.get()) return;
            // Held because entering the state may remove the node from the tree. A name that finds
            // nothing is skipped.
            RefHandle<BaseNode> found = RefHandle<BaseNode>::share(target->findChild(childName, -1));
            if (found) found->setState(entry.state, nullptr, NameId());
        }
    }
}

void SetStates::readXml(XmlReader& reader, ContentLookup*, const stringw& elementName) {
    entries_.clear();
    // An empty element has no end tag of its own, so the loop below would read on into whatever
    // follows it.
    if (reader.getNodeType() == XmlNodeType::Element && reader.isEmptyElement()) return;
    while (reader.read()) {
        const XmlNodeType type = reader.getNodeType();
        if (type == XmlNodeType::ElementEnd && reader.getNodeName() == elementName) break;
        if (type != XmlNodeType::Element || !(reader.getNodeName() == u"State")) continue;
        Entry entry;
        entry.state = NameId(stringc(reader.getAttributeValue(u"Name").c_str()));
        entry.children = splitNames(stringc(reader.getAttributeValue(u"Children").c_str()), true);
        // Entries without a state name are dropped; apply and writeXml pass over them too, as
        // addEntry does not check.
        if (!entry.state.empty()) entries_.push_back(entry);
    }
}

void SetStates::writeXml(XmlWriter& writer, const stringw& elementName) const {
    writeOpening(writer, elementName);
    for (const Entry& entry : entries_) {
        if (entry.state.empty()) continue;
        stringc children;
        for (u32 i = 0; i < entry.children.size(); ++i) {
            // The separator goes before every name but the first, so a and b give "a;b". An empty
            // list, which stands for every direct child, gives an empty text.
            if (i > 0) children.append(";");
            children.append(entry.children[i].str());
        }
        // Named locals, because writeElement takes bare character pointers that must stay valid
        // through the call.
        const stringw state(entry.state.str().c_str());
        const stringw childrenText(children.c_str());
        writer.writeElement(u"State", true, u"Name", state.c_str(), u"Children", childrenText.c_str());
        writer.writeLineBreak();
    }
    writer.writeClosingTag(elementName.c_str());
    writer.writeLineBreak();
}

RefHandle<Base> SetStates::clone() const {
    RefHandle<SetStates> copy = makeRef<SetStates>();
    copy->name_ = name_;
    copy->entries_ = entries_;
    return copy;
}

}  // namespace kyr
