// The clamping readers of game content numbers.
#include "game/base/clamped_read.h"

#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"

#include <charconv>
#include <cmath>
#include <string>

namespace game {

namespace {

std::string intText(s64 value) { return std::to_string(value); }

// Writes the shortest text that reads back as the same f32, so 0.1f is logged as 0.1 and not as a
// long row of digits, whatever the locale. NaN is answered first to give it one fixed spelling.
std::string floatText(f32 value) {
    if (std::isnan(value)) return "NaN";
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value);
    // to_chars writes no terminating zero, so the end of the text is taken from result.ptr.
    return std::string(buffer, result.ptr);
}

// Gives text of the form "file.xml: <Stage>". The readers build it only after a value has failed
// its range, so ordinary reads pay nothing for it.
stringc elementWhere(const XmlReader& reader) {
    std::string where = readerFileName(reader).c_str();
    where += ": <";
    where += stringc(reader.getNodeName().c_str()).c_str();
    where += ">";
    return stringc(where.c_str());
}

void warnClamped(const stringc& where, const char* what, const std::string& value, const std::string& held) {
    warnLimit(where, what, stringc(value.c_str()), ("is out of range: " + held + " is used").c_str());
}

}  // namespace

stringc readerFileName(const XmlReader& reader) {
    const stringw& name = reader.getFileName();
    return name.empty() ? stringc("(no file)") : stringc(name.c_str());
}

void warnLimit(const stringc& where, const char* what, const stringc& value, const char* action) {
    std::string line = where.c_str();
    line += " ";
    line += what;
    line += " ";
    line += value.c_str();
    line += " ";
    line += action;
    getLogger()->writeString(stringc(line.c_str()), 2);
}

// With a range of 0 to 100, a value of 5000000000 is still seen whole as s64, is held to 100 and
// gives one warning.
s32 clampInt(s64 value, const limits::IntRange& range, const stringc& where, const char* what) {
    if (range.contains(value)) return static_cast<s32>(value);
    const s32 held = range.clamp(value);
    warnClamped(where, what, intText(value), intText(held));
    return held;
}

f32 clampFloat(f32 value, f32 fallback, const limits::FloatRange& range, const stringc& where, const char* what) {
    if (range.contains(value)) return value;
    f32 held = fallback;
    // NaN compares false with both ends and would fall through to range.max, so it takes the
    // fallback instead. Other values go to the nearer end: in 0 to 1, -0.5 becomes 0 and 3 becomes
    // 1, and an infinity is treated the same way.
    if (!std::isnan(value)) held = value < range.min ? range.min : range.max;
    warnClamped(where, what, floatText(value), floatText(held));
    return held;
}

s32 readClampedInt(const XmlReader& reader, const c16* name, s32 fallback, const limits::IntRange& range) {
    // The fallback passes through the same range check as a value from the file, so one outside
    // the range is clamped and logged too.
    const s64 value = reader.getAttributeValueAsInt64(name, static_cast<s64>(fallback));
    if (range.contains(value)) return static_cast<s32>(value);
    const stringc attribute(stringw(name).c_str());
    return clampInt(value, range, elementWhere(reader), attribute.c_str());
}

f32 readClampedFloat(const XmlReader& reader, const c16* name, f32 fallback, const limits::FloatRange& range) {
    // The fallback serves twice: for an absent attribute here, and for NaN in clampFloat.
    const f32 value = reader.getAttributeValueAsFloat(name, fallback);
    if (range.contains(value)) return value;
    const stringc attribute(stringw(name).c_str());
    return clampFloat(value, fallback, range, elementWhere(reader), attribute.c_str());
}

}  // namespace game
