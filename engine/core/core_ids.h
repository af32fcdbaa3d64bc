// Ids of the engine foundation: the type ids of property values and the
// content codes that the foundation itself refers to.
#pragma once

#include "engine/core/types.h"

namespace kyr {

// Type ids of the sixteen property value classes. 0 is the root kind: every
// value answers isKindOf(0) with true.
enum PropertyTypeId : u32 {
    kPropertyTypeAny = 0,
    kPropertyTypeInt = 1,
    kPropertyTypeBool = 2,
    kPropertyTypeFloat = 3,
    kPropertyTypeColor = 4,
    kPropertyTypeColorf = 5,
    kPropertyTypeVector2d = 6,
    kPropertyTypeVector3d = 7,
    kPropertyTypeRect = 8,
    kPropertyTypeString = 9,
    kPropertyTypeStringW = 10,
    kPropertyTypeStringWArray = 11,
    kPropertyTypeProperties = 12,
    kPropertyTypeAtlasTexture = 13,
    kPropertyTypeFilePath = 14,
    kPropertyTypeFont = 15,
    kPropertyTypeSound = 16,
};

// Content codes that property values load or create, and the software
// image that the video library's images answer with.
inline constexpr u32 kContentImage = fourcc("imag");
inline constexpr u32 kContentAtlasTexture = fourcc("atex");
inline constexpr u32 kContentFont = fourcc("font");
inline constexpr u32 kContentSound = fourcc("isnd");
// A file path carried by a "filePath" value; never loaded from a file.
inline constexpr u32 kContentFilePath = fourcc("fpth");

// Content flags of a Resource.
inline constexpr u32 kContentFlagShared = 1;
inline constexpr u32 kContentFlagNeverCache = 2;

}  // namespace kyr
