// The engine services holder: one instance, built on first use, that tests
// can replace with a fresh one.
#include "engine/device/engine_services.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

TEST(EngineServicesTest, OneInstanceHoldsTheRegistries) {
    EngineServices& services = getServices();
    EXPECT_EQ(&getServices(), &services);
    ASSERT_NE(services.getRandomGenerator(), nullptr);
    EXPECT_EQ(services.getRandomGenerator()->getReferenceCount(), 1) << "accessors add no reference";
    EXPECT_EQ(&services.getPropertyTypeRegistry(), &getPropertyTypeRegistry());

    // A fresh instance starts its generator from the fixed seeds again,
    // whatever earlier users did to it.
    services.getRandomGenerator()->seed(99);
    test::resetServices();
    const u32 fresh = getServices().getRandomGenerator()->next();
    test::resetServices();
    EXPECT_EQ(getServices().getRandomGenerator()->next(), fresh);
}

}  // namespace
}  // namespace kyr
