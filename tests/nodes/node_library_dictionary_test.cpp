// Installing the node library leaves the engine services able to make the
// dictionary its text nodes and the game translate through.
#include "engine/device/engine_services.h"
#include "engine/nodes/node_library.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/node_factory.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

TEST(NodeLibraryDictionary, InstallationGivesTheServicesTheirDictionary) {
    setDictionaryMaker(nullptr);
    test::resetServices();
    ASSERT_EQ(getServices().getDictionary(), nullptr);
    installNodeLibrary();
    EXPECT_NE(getServices().getDictionary(), nullptr);
    resetStockClasses();
    resetMessageBoxHooks();
    test::resetServices();
}

}  // namespace
}  // namespace kyr
