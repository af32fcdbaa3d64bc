// Makes the node library's classes known by their class names: to one node
// factory, or to every node factory made afterwards.
#pragma once

namespace kyr {

class NodeFactory;

// Registers every node class of the library with the factory; a name the
// factory already knows keeps its first class.
void registerNodeLibrary(NodeFactory& factory);
// Adds the library's classes to the stock classes every new node factory
// registers, hooks the message box into the scene manager, and puts the
// particle and sound content processors into the stock processor slots, and
// lets the engine services make their dictionary.
void installNodeLibrary();

}  // namespace kyr
