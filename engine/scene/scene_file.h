// The scene-file form of a node tree ("kscn"): each node is a "SceneNode"
// element naming its class, with its non-default properties, its states, its
// children and references to other scene files loaded in place.
#pragma once

#include "engine/core/types.h"

namespace kyr {

class BaseNode;
class NodeFactory;
class XmlReader;
class XmlWriter;

// Reads the body of the "SceneNode" element the reader has just delivered,
// up to and including its end, into node, then calls the node's afterLoad.
// Content named inside ("Uses", "File" children, property values) is loaded
// through the content manager that owns the node's key.
void readSceneNodeBody(BaseNode& node, XmlReader& reader, NodeFactory* factory);

// Writes the node, its properties, states and children as a "SceneNode"
// element; nothing without a writer or for a control's template root.
void writeSceneNode(const BaseNode& node, XmlWriter* writer);

}  // namespace kyr
