// Converts runs of pixels between the colour formats, for the image copies
// and the image codecs.
#pragma once

#include "engine/core/types.h"
#include "engine/video/image/color_format.h"

namespace kyr {

class CColorConverter {
public:
    // Converts count pixels laid out without gaps. Equal formats copy. Pairs
    // the converter lacks (from A4R4G4B4 to another format, to A4R4G4B4
    // from anything but A8R8G8B8, unknown formats) leave the destination
    // bytes as they were.
    static void convert(const void* source, ColorFormat sourceFormat, s32 count, void* destination,
                        ColorFormat destinationFormat);
};

}  // namespace kyr
