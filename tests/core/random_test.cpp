// Fixed sequences, ranges and determinism of the engine's random generator.
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kyr {
namespace {

RefHandle<RandomGenerator> fresh() { return makeRef<RandomGenerator>(); }

TEST(RandomGenerator, TwisterSequenceAfterSeeding) {
    // The first 624 draws temper the seeded words; the update comes on draw 625.
    struct Case {
        u32 draw;  // 1-based
        u32 value;
    };
    const Case cases[] = {{1, 46662977u},     {2, 1228475205u},   {3, 930876788u},   {4, 594287098u},
                          {5, 3930198914u},   {624, 1848438282u}, {625, 3499211612u}, {626, 581869302u},
                          {627, 3890346734u}, {10624, 4123659995u}};
    for (bool reseed : {false, true}) {
        auto g = fresh();
        if (reseed) {
            for (int i = 0; i < 1000; ++i) {
                (void)g->next();
            }
            g->seed(5489);
        }
        u32 drawn = 0;
        for (const Case& c : cases) {
            u32 v = 0;
            while (drawn < c.draw) {
                v = g->next();
                ++drawn;
            }
            EXPECT_EQ(v, c.value) << "draw " << c.draw << (reseed ? " after reseeding" : "");
        }
    }
}

TEST(RandomGenerator, AfterTheFirstUpdateTheTwisterRunsInStep) {
    // Once the seeded words are used up, the draws are the standard generator's.
    for (u32 s : {0u, 1u, 5489u, 0xFFFFFFFFu}) {
        auto g = makeRef<RandomGenerator>();
        g->seed(s);
        for (int i = 0; i < 624; ++i) {
            (void)g->next();
        }
        std::mt19937 standard(s);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(g->next(), standard()) << "seed " << s << " draw " << 625 + i;
        }
    }
}

TEST(RandomGenerator, RangedDrawsFromFixedSeeds) {
    struct Case {
        u32 a, b, expected;
    };
    // Consecutive draws of one generator fresh from construction.
    const Case cases[] = {{0, 0, 0},
                          {5, 5, 5},
                          {1, 10, 4},
                          {0, 0xFFFFFFFEu, 3677907755u},
                          {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFF8u},
                          {100, 200, 110}};
    auto g = fresh();
    for (const Case& c : cases) {
        EXPECT_EQ(g->randRange(c.a, c.b), c.expected) << c.a << ".." << c.b;
    }
    auto h = fresh();
    std::vector<u32> ones;
    for (int i = 0; i < 8; ++i) {
        ones.push_back(h->randRange(1, 10));
    }
    EXPECT_EQ(ones, (std::vector<u32>{5, 1, 4, 6, 1, 6, 2, 3}));
}

TEST(RandomGenerator, DegenerateAndReversedRanges) {
    // The full 32-bit range takes a draw instead of giving a constant; a reversed
    // range gives its first bound without a draw.
    auto g = fresh();
    auto twin = fresh();
    std::vector<u32> full;
    for (int i = 0; i < 4; ++i) {
        full.push_back(g->randRange(0, 0xFFFFFFFFu));
    }
    EXPECT_EQ(full, (std::vector<u32>{0x56c21396u, 0x27404bf2u, 0x8318ed01u, 0xdb386b2bu}));

    struct Reversed {
        u32 a, b;
    };
    const Reversed reversed[] = {{5, 4}, {10, 3}, {0xFFFFFFFFu, 0}, {1, 0}};
    for (const Reversed& r : reversed) {
        EXPECT_EQ(twin->randRange(r.a, r.b), r.a);
    }
    EXPECT_EQ(twin->randRange(0, 0xFFFFFFFFu), 0x56c21396u) << "reversed ranges must not step";

    // A single-value range still steps both words.
    auto s = fresh();
    EXPECT_EQ(s->randRange(7, 7), 7u);
    EXPECT_EQ(s->randRange(0, 0xFFFFFFFFu), 0x27404bf2u);
}

TEST(RandomGenerator, SeedZeroLeavesOnlyTheHighWord) {
    auto g = fresh();
    g->seed(0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(g->randRange(0, 0xFFFFFFFFu) & 0xFFFFu, 0u);
    }
}

TEST(RandomGenerator, FloatDraws) {
    struct Case {
        f32 a, b, expected;
    };
    // Consecutive draws of one fresh generator, exact in single precision.
    const Case cases[] = {{-1.5f, 2.5f, -0x1.27bd9p-3f},
                          {10.0f, 0.5f, 0x1.1163a6p+3f},
                          {0.0f, 1.0f, 0x1.0631dap-1f},
                          {100.0f, 1000.0f, 0x1.b3592cp+9f}};
    auto g = fresh();
    for (const Case& c : cases) {
        EXPECT_EQ(g->randomRange(c.a, c.b), c.expected) << c.a << ".." << c.b;
    }
    auto f = fresh();
    EXPECT_EQ(f->randFloat(), 0x1.5b084ep-2f);
    EXPECT_EQ(f->randFloat(), 0x1.3a026p-3f);

    // An empty range returns its bound without a draw.
    auto e = fresh();
    EXPECT_EQ(e->randomRange(3.25f, 3.25f), 3.25f);
    EXPECT_EQ(e->randFloat(), 0x1.5b084ep-2f);
}

TEST(RandomGenerator, FractionNeverReachesOne) {
    // After these steps and this seed the next combined draw is 0xFFFFFFC0,
    // which rounds to 1.0 in single precision.
    auto prepare = [] {
        auto g = fresh();
        for (int i = 0; i < 5; ++i) {
            (void)g->randRange(0, 9);
        }
        g->seed(0x227064b1u);
        return g;
    };
    EXPECT_EQ(prepare()->randRange(0, 0xFFFFFFFFu), 0xFFFFFFC0u);
    const f32 u = prepare()->randFloat();
    EXPECT_LT(u, 1.0f);
    EXPECT_EQ(u, 0x1.fffffep-1f);
    for (u32 count : {1u, 3u, 10u, 1000u, 1u << 20}) {
        EXPECT_LT(static_cast<u32>(u * static_cast<f32>(count)), count);
    }
    // The closed range keeps its upper bound.
    EXPECT_EQ(prepare()->randomRange(2.0f, 6.0f), 6.0f);
}

TEST(RandomGenerator, SameConstructionSameSequence) {
    auto a = fresh();
    auto b = fresh();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(a->next(), b->next());
        ASSERT_EQ(a->randRange(3, 3000), b->randRange(3, 3000));
        ASSERT_EQ(a->randFloat(), b->randFloat());
        ASSERT_EQ(a->randomRange(-4.0f, 9.0f), b->randomRange(-4.0f, 9.0f));
    }
}

}  // namespace
}  // namespace kyr
