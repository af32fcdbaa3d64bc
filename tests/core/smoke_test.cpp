/*
 * Pins the byte order of fourcc: "snod" keeps 's' in bits 0-7 and 'd' in bits 24-31.
 */
#include "engine/core/types.h"

#include <gtest/gtest.h>

TEST(ContentCode, FirstCharacterInLowestByte) {
    EXPECT_EQ(kyr::fourcc("snod") & 0xFFu, static_cast<kyr::u32>('s'));
    EXPECT_EQ(kyr::fourcc("snod") >> 24, static_cast<kyr::u32>('d'));
}
