// The services' registry of named objects: one reference per entry, given
// back on replacement, removal and destruction.
#include "engine/device/named_object_registry.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

class Counted : public RefCounted {};

TEST(NamedObjectRegistry, HoldsOneReferencePerEntryUntilItGoes) {
    auto a = makeRef<Counted>();
    auto b = makeRef<Counted>();
    auto registry = makeRef<CNamedObjectRegistry>();
    registry->set(stringw(u"first"), a.get());
    registry->set(stringw(u"second"), a.get());
    EXPECT_EQ(a->getReferenceCount(), 3);
    EXPECT_EQ(registry->get(stringw(u"first")), a.get());
    EXPECT_EQ(registry->get(stringw(u"third")), nullptr);

    registry->set(stringw(u"second"), b.get());
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_EQ(b->getReferenceCount(), 2);
    registry->set(stringw(u"first"), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(registry->size(), 1u);

    registry = nullptr;
    EXPECT_EQ(b->getReferenceCount(), 1);
}

}  // namespace
}  // namespace kyr
