// The XML pull reader: loading and text conversion, the node parser and the
// attribute getters.
#include "engine/core/xml_reader.h"

#include "engine/core/file_objects.h"
#include "engine/core/logger.h"
#include "engine/core/text_convert.h"
#include "engine/core/text_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kyr {

namespace {

// Stands for every character the reader cannot represent: malformed UTF-8,
// characters beyond U+FFFF in UTF-8 and UTF-32, and character references
// that name no Unicode scalar value.
constexpr c16 kReplacement = u'?';

constexpr u32 kNotUtf8 = 0xFFFFFFFFu;

// Zero units past the end of every text buffer, so that a scan may read
// eight units from any position up to the terminating zero.
constexpr u32 kScanPadding = 8;

// The first unit at or after p that is at most limit. The text ends in a
// zero and is padded, so the scan stops in the buffer.
const c16* skipAbove(const c16* p, c16 limit) {
#if defined(__SSE2__)
    const __m128i bound = _mm_set1_epi16(static_cast<short>(limit));
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Saturating subtraction leaves zero exactly where a unit is at most limit.
        const int stops = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(units, bound), zero));
        if (stops != 0) return p + (__builtin_ctz(static_cast<unsigned>(stops)) >> 1);
    }
#else
    while (*p > limit) ++p;
    return p;
#endif
}

// The first '<', '&' or zero at or after p (the end of a run of text).
const c16* findTextEnd(const c16* p) {
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi16(static_cast<short>(u'<'));
    const __m128i amp = _mm_set1_epi16(static_cast<short>(u'&'));
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, open), _mm_cmpeq_epi16(units, amp)),
                                          _mm_cmpeq_epi16(units, zero));
        const int stops = _mm_movemask_epi8(hits);
        if (stops != 0) return p + (__builtin_ctz(static_cast<unsigned>(stops)) >> 1);
    }
#else
    while (*p != u'<' && *p != u'&' && *p != 0) ++p;
    return p;
#endif
}

void logLine(const c16* message, const stringw& fileName, s32 level) {
    getLogger()->write(message + fileName, level);
}

// Whether text holds exactly the length units at other.
bool sameText(const stringw& text, const c16* other, u32 length) {
    if (text.size() != length) return false;
    const c16* mine = text.c_str();
    for (u32 i = 0; i < length; ++i) {
        if (mine[i] != other[i]) return false;
    }
    return true;
}

bool isSpace(c16 c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Decodes size bytes of UTF-8 into out (room for size characters) and
// returns the number of characters produced. Every maximal malformed
// sequence (stray continuation byte, missing continuation, overlong form,
// encoded surrogate, value past U+10FFFF, a sequence cut off by the end)
// becomes one '?', as does each well-formed four-byte sequence, whose
// character 16-bit text cannot hold in one unit. With strict set, the first
// malformed sequence returns kNotUtf8 instead.
u32 decodeUtf8(const u8* in, u32 size, c16* out, bool strict) {
    u32 i = 0;
    u32 o = 0;
    while (i < size) {
        // Runs of plain ASCII dominate real documents; take them 8 at a time.
        while (size - i >= 8) {
            u64 word;
            std::memcpy(&word, in + i, 8);
            if (word & 0x8080808080808080ull) {
                break;
            }
            for (u32 k = 0; k < 8; ++k) {
                out[o + k] = in[i + k];
            }
            i += 8;
            o += 8;
        }
        if (i >= size) {
            break;
        }
        const u8 lead = in[i];
        if (lead < 0x80) {
            out[o++] = lead;
            ++i;
            continue;
        }
        u32 need;
        u32 value;
        // The valid range of the first continuation byte narrows after some
        // lead bytes: that is what rules out overlong forms, surrogates and
        // values past U+10FFFF.
        u8 low = 0x80;
        u8 high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            value = lead & 0x0Fu;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            value = lead & 0x07u;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            if (strict) return kNotUtf8;
            out[o++] = kReplacement;
            ++i;
            continue;
        }
        ++i;
        u32 got = 0;
        while (got < need && i < size && in[i] >= low && in[i] <= high) {
            value = (value << 6) | (in[i] & 0x3Fu);
            low = 0x80;
            high = 0xBF;
            ++i;
            ++got;
        }
        if (got < need) {
            if (strict) return kNotUtf8;
            out[o++] = kReplacement;
            continue;
        }
        out[o++] = need == 3 ? kReplacement : static_cast<c16>(value);
    }
    return o;
}

u32 lengthBeforeZeroByte(const u8* bytes, u32 size) {
    const void* zero = std::memchr(bytes, 0, size);
    return zero ? static_cast<u32>(static_cast<const u8*>(zero) - bytes) : size;
}

enum class Encoding { Utf32Be, Utf32Le, Utf16Be, Utf16Le, Utf8, Unmarked };

Encoding detectEncoding(const u8* b, u32 size) {
    if (size > 3 && b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) return Encoding::Utf32Be;
    if (size > 3 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) return Encoding::Utf32Le;
    if (size > 1 && b[0] == 0xFE && b[1] == 0xFF) return Encoding::Utf16Be;
    if (size > 1 && b[0] == 0xFF && b[1] == 0xFE) return Encoding::Utf16Le;
    if (size > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return Encoding::Utf8;
    return Encoding::Unmarked;
}

// The converted document: count characters, the first zero of the source
// ends it, and a zero follows the last character.
struct Converted {
    std::unique_ptr<c16[]> text;
    u32 count = 0;
    std::size_t units = 0;  // allocated, padding included
};

bool allocateText(Converted& result, u32 count) {
    const std::size_t units = static_cast<std::size_t>(count) + 1 + kScanPadding;
    result.text.reset(new (std::nothrow) c16[units]);
    if (!result.text) return false;
    result.units = units;
    return true;
}

// The number of units before the first zero among the count at text.
// Documents hold no zero, so the scan runs to the end: four units a step.
u32 unitsBeforeZero(const c16* text, u32 count) {
    u32 i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; count - i >= 8; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(units, zero)) != 0) break;
    }
#else
    constexpr u64 kLow = 0x0001000100010001ull;
    constexpr u64 kHigh = 0x8000800080008000ull;
    for (; count - i >= 4; i += 4) {
        u64 word;
        std::memcpy(&word, text + i, sizeof(word));
        if ((word - kLow) & ~word & kHigh) break;
    }
#endif
    while (i < count && text[i] != 0) ++i;
    return i;
}

bool convertUnits16(Converted& result, const u8* b, u32 size, bool bigEndian) {
    const u32 units = (size - 2) / 2;
    if (!allocateText(result, units)) return false;
    const u8* p = b + 2;
    u32 n = 0;
    for (; n < units; ++n, p += 2) {
        const c16 unit = bigEndian ? static_cast<c16>((p[0] << 8) | p[1])
                                   : static_cast<c16>(p[0] | (p[1] << 8));
        if (unit == 0) break;
        result.text[n] = unit;
    }
    result.count = n;
    return true;
}

bool convertUnits32(Converted& result, const u8* b, u32 size, bool bigEndian) {
    const u32 units = (size - 4) / 4;
    if (!allocateText(result, units)) return false;
    const u8* p = b + 4;
    u32 n = 0;
    for (; n < units; ++n, p += 4) {
        const u32 unit = bigEndian ? (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3]
                                   : (u32{p[3]} << 24) | (u32{p[2]} << 16) | (u32{p[1]} << 8) | p[0];
        if (unit == 0) break;
        // Cutting a wider value to its low 16 bits could turn it into markup
        // ('<' from U+1003C); it is a character 16-bit text cannot hold.
        result.text[n] = unit > 0xFFFF ? kReplacement : static_cast<c16>(unit);
    }
    result.count = n;
    return true;
}

bool convertBytes(Converted& result, const u8* b, u32 size, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf32Be: return convertUnits32(result, b, size, true);
        case Encoding::Utf32Le: return convertUnits32(result, b, size, false);
        case Encoding::Utf16Be: return convertUnits16(result, b, size, true);
        case Encoding::Utf16Le: return convertUnits16(result, b, size, false);
        case Encoding::Utf8: {
            const u32 n = lengthBeforeZeroByte(b + 3, size - 3);
            if (!allocateText(result, n)) return false;
            result.count = decodeUtf8(b + 3, n, result.text.get(), false);
            return true;
        }
        case Encoding::Unmarked: {
            const u32 n = lengthBeforeZeroByte(b, size);
            if (!allocateText(result, n)) return false;
            // Without a mark, text that is valid UTF-8 is taken as UTF-8
            // (pure ASCII reads the same either way); anything else is one
            // byte per character.
            result.count = decodeUtf8(b, n, result.text.get(), true);
            if (result.count == kNotUtf8) {
                for (u32 i = 0; i < n; ++i) {
                    result.text[i] = b[i];
                }
                result.count = n;
            }
            return true;
        }
    }
    return false;
}

array<stringw> stockEntities() {
    array<stringw> table;
    for (const c16* entry : {u"&amp;", u"<lt;", u">gt;", u"\"quot;", u"'apos;", u"\r#xD;", u"\n#xA;"}) {
        table.push_back(stringw(entry));
    }
    return table;
}

array<stringw>& entityTable() {
    static array<stringw> table = stockEntities();
    return table;
}

bool isDecimalDigit(c16 c) { return c >= u'0' && c <= u'9'; }

s32 hexDigitValue(c16 c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Parses a character reference "#123;" or "#x7B;" at p (just after the '&'),
// bounded by end. Returns the position after the ';', or null when there is
// no well-formed reference; stores the code point (saturated just past the
// Unicode range, so that any number of digits stays bounded) in value.
const c16* parseCharacterReference(const c16* p, const c16* end, u32& value) {
    constexpr u32 kPastUnicode = 0x110000;
    if (p >= end || *p != u'#') return nullptr;
    ++p;
    const bool hex = p < end && *p == u'x';
    if (hex) ++p;
    const c16* digits = p;
    value = 0;
    for (; p < end; ++p) {
        const s32 digit = hex ? hexDigitValue(*p) : (isDecimalDigit(*p) ? *p - u'0' : -1);
        if (digit < 0) break;
        const u32 next = value * (hex ? 16u : 10u) + static_cast<u32>(digit);
        value = next > kPastUnicode ? kPastUnicode : next;
    }
    if (p == digits || p >= end || *p != u';') return nullptr;
    return p + 1;
}

void appendCodePoint(std::vector<c16>& out, u32 value) {
    const bool scalar = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    if (!scalar) {
        out.push_back(kReplacement);
    } else if (value < 0x10000) {
        out.push_back(static_cast<c16>(value));
    } else {
        value -= 0x10000;
        out.push_back(static_cast<c16>(0xD800 + (value >> 10)));
        out.push_back(static_cast<c16>(0xDC00 + (value & 0x3FF)));
    }
}

s64 parseInt64(const c16* text) {
    bool negative = false;
    if (*text == u'+' || *text == u'-') {
        negative = *text == u'-';
        ++text;
    }
    const u64 limit = negative ? u64{1} << 63 : static_cast<u64>(std::numeric_limits<s64>::max());
    u64 magnitude = 0;
    for (; isDecimalDigit(*text); ++text) {
        const u64 digit = static_cast<u64>(*text - u'0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<s64>(magnitude);
    return magnitude == (u64{1} << 63) ? std::numeric_limits<s64>::min() : -static_cast<s64>(magnitude);
}

}  // namespace

XmlReader::XmlReader(IInputFile* file) { load(file); }

XmlReader::~XmlReader() = default;

void XmlReader::load(IInputFile* file) {
    if (!file) return;
    fileName_ = file->getFileName();
    const s32 size = file->getSize();
    if (size <= 0) return;
    if (size > kMaxXmlFileBytes) {
        logLine(u"XML file too large to read: ", fileName_, 3);
        return;
    }
    // Read into 16-bit units, so that UTF-16 in the machine's byte order can
    // stay where it was read; the buffer has 4 zero bytes past the file
    // whatever the encoding.
    const std::size_t unitCount = (static_cast<std::size_t>(size) + 4 + 1) / 2 + kScanPadding;
    std::unique_ptr<c16[]> units(new (std::nothrow) c16[unitCount]);
    if (!units) {
        logLine(u"Not enough memory to read XML file: ", fileName_, 3);
        return;
    }
    u8* const bytes = reinterpret_cast<u8*>(units.get());
    // A file may hand out its bytes in several pieces.
    s32 total = 0;
    while (total < size) {
        const s32 got = file->read(bytes + total, size - total);
        if (got <= 0) break;
        total += got;
    }
    if (total <= 0) return;
    std::memset(bytes + total, 0, unitCount * 2 - static_cast<std::size_t>(total));

    const u32 length = static_cast<u32>(total);
    const Encoding encoding = detectEncoding(bytes, length);
    const Encoding native = std::endian::native == std::endian::little ? Encoding::Utf16Le : Encoding::Utf16Be;
    if (encoding == native) {
        // The units after the mark, up to the first zero, are the text.
        const u32 count = unitsBeforeZero(units.get() + 1, (length - 2) / 2);
        if (count == 0) return;
        units[1 + count] = 0;
        text_ = std::move(units);
        textStart_ = text_.get() + 1;
        textEnd_ = textStart_ + count;
        cursor_ = textStart_;
        return;
    }
    Converted converted;
    if (!convertBytes(converted, bytes, length, encoding)) {
        logLine(u"Not enough memory to read XML file: ", fileName_, 3);
        return;
    }
    if (converted.count == 0) return;
    // The terminating zero, and zeros to the end of the padding.
    std::fill(converted.text.get() + converted.count, converted.text.get() + converted.units, c16{0});
    text_ = std::move(converted.text);
    textStart_ = text_.get();
    textEnd_ = textStart_ + converted.count;
    cursor_ = textStart_;
}

bool XmlReader::read() {
    // The text holds no zero before its end, so every scan below stops at
    // the terminating zero without a separate bounds test.
    if (!cursor_ || cursor_ >= textEnd_) {
        noteEnd();
        return false;
    }

    const c16* const start = cursor_;
    const c16* p = start;
    bool hasEntity = false;
    for (;;) {
        p = findTextEnd(p);
        if (*p != u'&') break;
        hasEntity = true;
        ++p;
    }
    if (*p == 0) {
        // Text after the last tag ends the document; it is no node.
        cursor_ = p;
        noteEnd();
        return false;
    }
    if (p != start) {
        const auto length = static_cast<u32>(p - start);
        const bool ignored = length < 3 && isSpace(start[0]) && (length < 2 || isSpace(start[1]));
        if (!ignored) {
            nodeType_ = XmlNodeType::Text;
            // Text nodes have their own text: runs of indentation repeat, and
            // a repeated run is not copied again.
            nameIsText_ = true;
            // Made into text only when asked for: most readers pass over
            // the whitespace between elements.
            textPending_ = true;
            pendingText_ = start;
            pendingLength_ = length;
            pendingEntity_ = hasEntity;
            cursor_ = p;
            return true;
        }
    }

    cursor_ = p + 1;
    switch (*cursor_) {
        case u'/':
            parseElementEnd();
            return true;
        case u'?':
            while (*cursor_ != u'>' && *cursor_ != 0) ++cursor_;
            if (*cursor_ == u'>') ++cursor_;
            nodeType_ = XmlNodeType::Declaration;
            return true;
        case u'!':
            if (cursor_[1] == u'[') {
                parseCdata();
            } else {
                parseComment();
            }
            return true;
        default:
            // A tag cut off by the end of the text or over a limit stops the
            // document; it yields no node.
            return parseElement();
    }
}

void XmlReader::parseElementEnd() {
    ++cursor_;
    const c16* const nameStart = cursor_;
    const c16* p = cursor_;
    while (*p != u'>' && *p != 0) ++p;
    cursor_ = p;
    setNodeName(nameStart, static_cast<u32>(p - nameStart));
    if (*cursor_ == u'>') ++cursor_;
    nodeType_ = XmlNodeType::ElementEnd;
    emptyElement_ = false;
    setAttributeCount(0);
    if (depth_ > 0) --depth_;
}

void XmlReader::parseCdata() {
    nodeType_ = XmlNodeType::Cdata;
    // The marker "![CDATA[" is stepped over unread.
    for (u32 skipped = 0; skipped < 8; ++skipped) {
        if (*cursor_ == 0) {
            setNodeName(nullptr, 0);
            return;
        }
        ++cursor_;
    }
    const c16* const begin = cursor_;
    for (const c16* p = begin; *p != 0; ++p) {
        if (p[0] == u']' && p[1] == u']' && p[2] == u'>') {
            setNodeName(begin, static_cast<u32>(p - begin));
            cursor_ = p + 3;
            return;
        }
    }
    setNodeName(nullptr, 0);
    cursor_ = textEnd_;
}

void XmlReader::parseComment() {
    nodeType_ = XmlNodeType::Comment;
    const c16* const bang = cursor_;
    const c16* p = bang + 1;
    // Brackets are counted so that a declaration with an internal subset
    // ("<!DOCTYPE x [<!ENTITY ...>]>") reads as one node.
    s32 open = 1;
    for (; *p != 0; ++p) {
        if (*p == u'<') {
            ++open;
        } else if (*p == u'>' && --open == 0) {
            ++p;
            break;
        }
    }
    cursor_ = p;
    // The marker characters "--" before the text and "--" plus '>' after it.
    const auto run = static_cast<u32>(p - (bang + 1));
    if (run < 5) {
        setNodeName(nullptr, 0);
    } else {
        setNodeName(bang + 3, run - 5);
    }
}

bool XmlReader::parseElement() {
    emptyElement_ = false;
    // Scanned through a local pointer, which the compiler keeps in a
    // register across the stores into the attribute texts; cursor_ is set
    // where the tag ends or the document stops.
    const c16* p = cursor_;
    const c16* const nameStart = p;
    // The characters that end a name all lie at or below '>'.
    for (;; ++p) {
        p = skipAbove(p, u'>');
        if (*p == 0 || *p == u'>' || isSpace(*p)) break;
    }
    const c16* const nameEnd = p;

    u32 count = 0;
    const auto fail = [this](const c16* message, s32 level) {
        logLine(message, fileName_, level);
        // The document's end is that line's business, not another one.
        endNoted_ = true;
        setAttributeCount(0);
        nodeType_ = XmlNodeType::None;
        stop();
        return false;
    };
    const auto truncated = [&] { return fail(u"XML text ends inside a tag: ", 2); };
    for (;;) {
        const c16 c = *p;
        if (c == 0) return truncated();
        if (c == u'>') break;
        if (isSpace(c)) {
            ++p;
            continue;
        }
        if (c == u'/') {
            emptyElement_ = true;
            while (*p != u'>' && *p != 0) ++p;
            if (*p == 0) return truncated();
            break;
        }

        const c16* const attributeName = p;
        for (;; ++p) {
            p = skipAbove(p, u'=');
            if (*p == 0 || *p == u'=' || isSpace(*p)) break;
        }
        const c16* const attributeNameEnd = p;
        if (*p == 0) return truncated();
        ++p;
        while (*p != 0 && *p != u'"' && *p != u'\'') ++p;
        if (*p == 0) return truncated();
        const c16 quote = *p++;
        const c16* const value = p;
        bool hasEntity = false;
        for (;; ++p) {
            // Both quotes, '&' and the end lie at or below '\''.
            p = skipAbove(p, u'\'');
            const c16 v = *p;
            if (v == quote || v == 0) break;
            hasEntity |= v == u'&';
        }
        if (*p == 0) return truncated();

        if (count == kMaxXmlAttributesPerElement) {
            return fail(u"XML element has too many attributes: ", 3);
        }
        if (count == attributes_.size()) attributes_.push_back(XmlAttribute{});
        XmlAttribute& slot = attributes_[count];
        // Elements of one kind follow each other with the same attribute
        // names, so a slot mostly holds its name already.
        const auto nameLength = static_cast<u32>(attributeNameEnd - attributeName);
        if (!sameText(slot.name, attributeName, nameLength)) slot.name.assign(attributeName, nameLength);
        if (hasEntity) {
            decodeInto(slot.value, value, p);
        } else {
            slot.value.assign(value, static_cast<u32>(p - value));
        }
        ++count;
        ++p;
    }

    // At the '>'. A tag such as "br/" has its '/' inside the name.
    auto nameLength = static_cast<u32>(nameEnd - nameStart);
    if (nameLength > 0 && nameEnd[-1] == u'/') {
        emptyElement_ = true;
        --nameLength;
    }
    setNodeName(nameStart, nameLength);
    cursor_ = p + 1;
    nodeType_ = XmlNodeType::Element;
    setAttributeCount(count);
    if (!emptyElement_ && ++depth_ > kMaxXmlNestingDepth) {
        return fail(u"XML elements nested too deeply: ", 3);
    }
    return true;
}

void XmlReader::noteEnd() {
    if (endNoted_) return;
    endNoted_ = true;
    // A document whose elements are still open at its end was cut off.
    if (depth_ > 0) logLine(u"XML text ends inside an element: ", fileName_, 2);
}

void XmlReader::decodeInto(stringw& out, const c16* begin, const c16* end) const {
    const array<stringw>& table = entityTable();
    scratch_.clear();
    const c16* run = begin;
    const c16* p = begin;
    while (p < end) {
        if (*p != u'&') {
            ++p;
            continue;
        }
        const c16* const after = p + 1;
        const auto left = static_cast<u32>(end - after);
        const c16* next = nullptr;
        c16 replacement = 0;
        for (const stringw& entry : table) {
            const u32 nameLength = entry.size() - 1;
            if (nameLength <= left &&
                std::memcmp(after, entry.c_str() + 1, nameLength * sizeof(c16)) == 0) {
                replacement = entry[0];
                next = after + nameLength;
                break;
            }
        }
        u32 codePoint = 0;
        const c16* const referenceEnd = next ? nullptr : parseCharacterReference(after, end, codePoint);
        if (!next && !referenceEnd) {
            // Not an entity this reader knows: the '&' stays as it is.
            ++p;
            continue;
        }
        scratch_.insert(scratch_.end(), run, p);
        if (next) {
            scratch_.push_back(replacement);
        } else {
            appendCodePoint(scratch_, codePoint);
            next = referenceEnd;
        }
        p = next;
        run = next;
    }
    scratch_.insert(scratch_.end(), run, end);
    out.assign(scratch_.data(), static_cast<u32>(scratch_.size()));
}

void XmlReader::setAttributeCount(u32 count) { attributeCount_ = count; }

void XmlReader::setNodeName(const c16* text, u32 length) {
    nameIsText_ = false;
    if (!text) {
        nodeName_.assign(static_cast<const c16*>(nullptr));
    } else if (!sameText(nodeName_, text, length)) {
        nodeName_.assign(text, length);
    }
}

const XmlAttribute* XmlReader::findAttribute(const c16* name) const {
    if (!name || !*name) return nullptr;
    for (u32 i = 0; i < attributeCount_; ++i) {
        // Compared as it goes: most names differ in their first character.
        const c16* candidate = attributes_[i].name.c_str();
        u32 k = 0;
        while (candidate[k] == name[k] && name[k] != 0) ++k;
        if (candidate[k] == name[k]) return &attributes_[i];
    }
    return nullptr;
}

bool XmlReader::isEmptyElement() const { return emptyElement_; }

XmlNodeType XmlReader::getNodeType() const { return nodeType_; }

const stringw& XmlReader::getNodeName() const {
    if (!nameIsText_) return nodeName_;
    if (textPending_) {
        textPending_ = false;
        if (pendingEntity_) {
            decodeInto(textName_, pendingText_, pendingText_ + pendingLength_);
        } else if (!sameText(textName_, pendingText_, pendingLength_)) {
            textName_.assign(pendingText_, pendingLength_);
        }
    }
    return textName_;
}

const stringw& XmlReader::getNodeData() const { return getNodeName(); }

s32 XmlReader::getAttributeCount() const { return static_cast<s32>(attributeCount_); }

const array<XmlAttribute>& XmlReader::getAttributeList() const {
    while (attributes_.size() > attributeCount_) attributes_.erase(attributes_.size() - 1);
    return attributes_;
}

const XmlAttribute* XmlReader::attributeAt(s32 index) const {
    if (index < 0 || static_cast<u32>(index) >= attributeCount_) return nullptr;
    return &attributes_[static_cast<u32>(index)];
}

namespace {

// The typed readings of an attribute that may be missing.
const stringw& nameOf(const XmlAttribute* attribute) {
    return attribute ? attribute->name : stringw::emptyString();
}
const stringw& valueOf(const XmlAttribute* attribute) {
    return attribute ? attribute->value : stringw::emptyString();
}
s32 intOf(const XmlAttribute* attribute, s32 defaultValue) {
    return attribute ? parseIntW(attribute->value.c_str()) : defaultValue;
}
s64 int64Of(const XmlAttribute* attribute, s64 defaultValue) {
    return attribute ? parseInt64(attribute->value.c_str()) : defaultValue;
}
f32 floatOf(const XmlAttribute* attribute, f32 defaultValue) {
    if (!attribute) return defaultValue;
    f32 value = 0.0f;
    parseFloatW(attribute->value.c_str(), &value);
    return value;
}

}  // namespace

const stringw& XmlReader::getAttributeName(s32 index) const { return nameOf(attributeAt(index)); }

const stringw& XmlReader::getAttributeValue(const c16* name) const { return valueOf(findAttribute(name)); }

const stringw& XmlReader::getAttributeValue(s32 index) const { return valueOf(attributeAt(index)); }

s32 XmlReader::getAttributeValueAsInt(s32 index, s32 defaultValue) const {
    return intOf(attributeAt(index), defaultValue);
}

s32 XmlReader::getAttributeValueAsInt(const c16* name, s32 defaultValue) const {
    return intOf(findAttribute(name), defaultValue);
}

s64 XmlReader::getAttributeValueAsInt64(s32 index, s64 defaultValue) const {
    return int64Of(attributeAt(index), defaultValue);
}

s64 XmlReader::getAttributeValueAsInt64(const c16* name, s64 defaultValue) const {
    return int64Of(findAttribute(name), defaultValue);
}

f32 XmlReader::getAttributeValueAsFloat(s32 index, f32 defaultValue) const {
    return floatOf(attributeAt(index), defaultValue);
}

f32 XmlReader::getAttributeValueAsFloat(const c16* name, f32 defaultValue) const {
    return floatOf(findAttribute(name), defaultValue);
}

const array<stringw>& XmlReader::getEntityTable() const { return entityTable(); }

void XmlReader::addEntity(const stringw& entity) {
    // An entry without a name would match every '&'.
    if (entity.size() < 2) {
        getLogger()->write(u"XML entity without a name not added", 2);
        return;
    }
    entityTable().push_back(entity);
}

void XmlReader::resetEntityTable() { entityTable() = stockEntities(); }

XmlReader* createXmlReaderFromFile(IInputFile* file) {
    if (!file) return nullptr;
    return new XmlReader(file);
}

}  // namespace kyr
