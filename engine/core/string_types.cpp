// Storage, editing and number texts of stringc and stringw.
#include "engine/core/string_types.h"

#include <charconv>
#include <cstring>
#include <cwctype>

namespace kyr {

namespace {

// The one place that turns a byte into a 16-bit unit: every byte is
// sign-extended, so 0x80-0xFF become 0xFF80-0xFFFF (no code-page mapping).
constexpr c16 widen(c8 c) { return static_cast<c16>(static_cast<s8>(c)); }
// Narrowing keeps the low byte.
constexpr c8 narrow(c16 c) { return static_cast<c8>(static_cast<u8>(c & 0xFF)); }

// The same-type branch comes first because widen takes a c8: sending a c16 through it would cut
// the unit to its low byte.
template <typename To, typename From>
constexpr To convertChar(From c) {
    if constexpr (std::same_as<To, From>) {
        return c;
    } else if constexpr (std::same_as<To, c16>) {
        return widen(c);
    } else {
        return narrow(c);
    }
}

// Counts units up to, but not including, the NUL. There is no null check and no upper bound, so
// callers test for null first and pass terminated text.
template <typename C>
u32 textLength(const C* text) {
    u32 n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Order of characters: bytes as signed values, 16-bit units as unsigned.
constexpr s32 orderValue(c8 c) { return static_cast<s8>(c); }
constexpr s32 orderValue(c16 c) { return c; }

// Buffers the number texts are formatted into.
constexpr u32 kFloatBufferSize = 64;
constexpr u32 kHexBufferSize = 32;
// The longest decimal text is "-2147483648", 11 characters. No room for a NUL is needed because
// the digits are handed on as a begin/end range.
constexpr u32 kIntBufferSize = 16;

// Decimal digits of a u32 written into the end of buf; returns the first.
char* formatDigits(char* end, u32 value) {
    char* p = end;
    // Digits come out lowest first, hence the backward fill: 305 writes 5, 0, 3. Testing after the
    // division lets 0 still produce one digit.
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}

// Turns a range of plain characters into a string of either width. The wide branch stops at
// kFloatBufferSize units, which every formatter here stays below.
template <typename T>
text_string<T> fromAscii(const char* begin, const char* end) {
    text_string<T> s;
    if constexpr (std::same_as<T, c8>) {
        s.assign(begin, static_cast<u32>(end - begin));
    } else {
        c16 wide[kFloatBufferSize];
        u32 n = 0;
        for (const char* p = begin; p != end && n < kFloatBufferSize; ++p) {
            wide[n++] = widen(*p);
        }
        s.assign(wide, n);
    }
    return s;
}

// "%f" of the value widened to double (six decimals, no exponent), then
// trailing zeros dropped and a bare trailing '.' with them. std::to_chars
// rather than printf keeps the decimal point '.' whatever the C locale.
template <typename T>
text_string<T> formatFloat(f32 value) {
    char buf[kFloatBufferSize];
    // The largest finite f32 has 39 integer digits; with sign, point and six decimals that is 47
    // characters, so finite values fit the buffer. A failed conversion gives an empty string.
    auto result = std::to_chars(buf, buf + sizeof(buf) - 1, static_cast<f64>(value),
                                std::chars_format::fixed, 6);
    if (result.ec != std::errc()) {
        return text_string<T>();
    }
    char* end = result.ptr;
    // The point stops this loop, so zeros of the integer part survive: "100.000000" becomes "100."
    // here and "100" after the next test, while "1.500000" becomes "1.5".
    while (end - buf > 1 && end[-1] == '0') {
        --end;
    }
    if (end - buf > 1 && end[-1] == '.') {
        --end;
    }
    return fromAscii<T>(buf, end);
}

template <typename T>
text_string<T> formatSigned(s32 value) {
    char buf[kIntBufferSize];
    char* end = buf + sizeof(buf);
    // The magnitude in u32 so that the most negative value has one.
    u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    char* p = formatDigits(end, magnitude);
    if (value < 0) {
        *--p = '-';
    }
    return fromAscii<T>(p, end);
}

template <typename T>
text_string<T> formatUnsigned(u32 value) {
    char buf[kIntBufferSize];
    char* end = buf + sizeof(buf);
    return fromAscii<T>(formatDigits(end, value), end);
}

// Fixed width with leading zeros, highest four bits first (shift 28 down to 0): 0x1A gives
// "0000001a".
template <typename T>
text_string<T> formatHex32(u32 value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buf[kHexBufferSize];
    for (int i = 0; i < 8; ++i) {
        buf[i] = kDigits[(value >> (28 - 4 * i)) & 0xF];
    }
    return fromAscii<T>(buf, buf + 8);
}

}  // namespace

// Only heap blocks are released; the inline buffer is part of the object itself. allocated_ must
// still be the count the block was allocated with, since the allocator needs the same number back.
template <typename T>
text_string<T>::~text_string() {
    if (data_ != nullptr && !isInline()) {
        freeBlock(data_, allocated_);
    }
}

template <typename T>
text_string<T>::text_string(f32 value) {
    *this = formatFloat<T>(value);
}

template <typename T>
text_string<T>::text_string(s32 value) {
    *this = formatSigned<T>(value);
}

// Strings of c16 have no such constructor and get the same text through fromUInt.
template <typename T>
text_string<T>::text_string(u32 value)
    requires(!std::same_as<T, c16>)
{
    *this = formatUnsigned<T>(value);
}

template <typename T>
text_string<T> text_string<T>::fromHex32(u32 value) {
    return formatHex32<T>(value);
}

template <typename T>
text_string<T> text_string<T>::fromUInt(u32 value)
    requires std::same_as<T, c16>
{
    return formatUnsigned<T>(value);
}

template <typename T>
const text_string<T>& text_string<T>::emptyString() {
    static const text_string empty;
    return empty;
}

// Sizes here and in freeBlock count characters including the NUL, not bytes.
template <typename T>
T* text_string<T>::allocateBlock(u32 size) {
    return std::allocator_traits<std::allocator<T>>::allocate(allocator_, size);
}

template <typename T>
void text_string<T>::freeBlock(T* block, u32 size) {
    std::allocator_traits<std::allocator<T>>::deallocate(allocator_, block, size);
}

// Makes room for size characters, NUL included, without copying the text or touching used_. A
// replaced heap block is returned rather than freed, because the text being assigned may lie
// inside it: the caller copies first, then frees it with oldAllocated. Null means there is nothing
// to free. Capacity never shrinks here.
template <typename T>
T* text_string<T>::prepareAssign(u32 size, u32& oldAllocated) {
    oldAllocated = allocated_;
    if (allocated_ >= size) {
        return nullptr;
    }
    T* old = (data_ != nullptr && !isInline()) ? data_ : nullptr;
    if (size > kInlineSize) {
        data_ = allocateBlock(size);
        allocated_ = size;
    } else {
        data_ = inline_;
        allocated_ = kInlineSize;
    }
    return old;
}

// Replaces the text with length characters, or with everything up to the NUL for kUntilNul. An
// explicit length is taken as given, so text must have that many readable characters. A null text
// gives the empty string and keeps the present block.
template <typename T>
void text_string<T>::assign(const T* text, u32 length) {
    if (text == nullptr) {
        if (data_ == nullptr) {
            data_ = inline_;
            allocated_ = kInlineSize;
        }
        // used_ counts the terminating NUL, so an empty string has 1 and the length is used_ - 1
        // throughout.
        used_ = 1;
        data_[0] = 0;
        return;
    }
    // The own text changes nothing; a shorter length of it truncates in
    // place below, and a longer one would read past the NUL.
    if (text == data_ && (length == kUntilNul || length >= used_ - 1)) {
        return;
    }
    const u32 n = length == kUntilNul ? textLength(text) : length;
    u32 oldAllocated = 0;
    T* old = prepareAssign(n + 1, oldAllocated);
    // The text may lie inside the block being reused (a tail of this very
    // string), so the copy must tolerate overlap.
    std::memmove(data_, text, n * sizeof(T));
    data_[n] = 0;
    used_ = n + 1;
    if (old != nullptr) {
        freeBlock(old, oldAllocated);
    }
}

// Assigns text of the other character width. One unit becomes exactly one unit, so n + 1 is enough
// room: byte 0xE9 widens to 0xFFE9, and unit 0x20AC narrows to 0xAC.
template <typename T>
template <typename U>
void text_string<T>::assignConverted(const U* text, u32 length) {
    if (text == nullptr) {
        assign(static_cast<const T*>(nullptr));
        return;
    }
    const u32 n = length == kUntilNul ? textLength(text) : length;
    u32 oldAllocated = 0;
    T* old = prepareAssign(n + 1, oldAllocated);
    for (u32 i = 0; i < n; ++i) {
        data_[i] = convertChar<T>(text[i]);
    }
    data_[n] = 0;
    used_ = n + 1;
    if (old != nullptr) {
        freeBlock(old, oldAllocated);
    }
}

template <typename T>
void text_string<T>::assign(const Other* text, u32 length) {
    assignConverted(text, length);
}

template <typename T>
text_string<T>& text_string<T>::operator=(const text_string& other) {
    if (this == &other) {
        return *this;
    }
    if (allocated_ < other.used_) {
        if (data_ != nullptr && !isInline()) {
            freeBlock(data_, allocated_);
        }
        if (other.used_ > kInlineSize) {
            data_ = allocateBlock(other.used_);
            allocated_ = other.used_;
        } else {
            data_ = inline_;
            allocated_ = kInlineSize;
        }
    }
    // Since used_ includes the NUL, the copy brings the terminator along. A larger capacity
    // already held is kept.
    used_ = other.used_;
    std::memcpy(data_, other.data_, used_ * sizeof(T));
    return *this;
}

// Moves the text into storage for newSize characters, NUL included. Sizes up to kInlineSize go to
// the inline buffer. A text that no longer fits is cut: with used_ 30 and a newSize of 25 above
// kInlineSize, 25 units are copied and the last of them becomes the NUL.
template <typename T>
void text_string<T>::reallocate(u32 newSize) {
    T* const oldData = data_;
    const u32 oldAllocated = allocated_;
    const bool oldOnHeap = oldData != nullptr && oldData != inline_;
    if (newSize <= kInlineSize) {
        data_ = inline_;
        allocated_ = kInlineSize;
    } else {
        data_ = allocateBlock(newSize);
        allocated_ = newSize;
    }
    // Every character that fits is kept, so moving a short heap text into
    // the inline buffer loses nothing; a shrink that cuts the text keeps
    // the terminating NUL in place.
    const u32 keep = used_ < allocated_ ? used_ : allocated_;
    // A text that was inline and stays inline has not moved, so there is nothing to copy.
    if (oldData != nullptr && oldData != data_) {
        std::memcpy(data_, oldData, keep * sizeof(T));
    }
    if (used_ > allocated_) {
        used_ = allocated_;
        data_[used_ - 1] = 0;
    }
    if (oldOnHeap) {
        freeBlock(oldData, oldAllocated);
    }
}

// Appends exactly length characters; length excludes any NUL. Growth is to the exact size needed,
// without headroom, so a long run of small appends reallocates each time once the capacity is used
// up.
template <typename T>
void text_string<T>::appendRaw(const T* text, u32 length) {
    // Appending part of this string to itself: remember where the text sat
    // so it survives the block being replaced.
    const bool inside = text >= data_ && text < data_ + used_;
    const u32 offset = inside ? static_cast<u32>(text - data_) : 0;
    if (allocated_ < used_ + length) {
        reallocate(used_ + length);
        if (inside) {
            text = data_ + offset;
        }
    }
    // Writing begins on the old NUL, so a new one is set afterwards. Appending "ab" to itself:
    // used_ 3 grows to 5, two units go to index 2 and the NUL to index 4.
    std::memmove(data_ + used_ - 1, text, length * sizeof(T));
    used_ += length;
    data_[used_ - 1] = 0;
}

template <typename T>
void text_string<T>::append(const T* text) {
    if (text == nullptr) {
        return;
    }
    appendRaw(text, textLength(text));
}

// Like append, but tells the caller how many characters were added; null adds none and gives 0.
template <typename T>
u32 text_string<T>::appendText(const T* text) {
    if (text == nullptr) {
        return 0;
    }
    const u32 length = textLength(text);
    appendRaw(text, length);
    return length;
}

template <typename T>
void text_string<T>::append(const text_string& other) {
    // Pointer and length are read before any growth, so a string may be appended to itself:
    // appendRaw finds the text again in the new block.
    appendRaw(other.data_, other.used_ - 1);
}

template <typename T>
void text_string<T>::append(f32 value) {
    append(text_string(value));
}

template <typename T>
void text_string<T>::appendInt(s32 value) {
    append(formatSigned<T>(value));
}

template <typename T>
void text_string<T>::appendUInt(u32 value) {
    append(formatUnsigned<T>(value));
}

// Inserts c before position index. The tail moves up together with its NUL: inserting 'b' at 1 in
// "ac" shifts two units, 'c' and the NUL.
template <typename T>
void text_string<T>::insertChar(c16 c, u32 index)
    requires std::same_as<T, c16>
{
    if (index > used_ - 1) {
        // An index past the end is set to the NUL's position, which turns the insertion into an
        // append.
        index = used_ - 1;
    }
    if (allocated_ < used_ + 1) {
        // Text entry inserts one character at a time: grow with headroom.
        reallocate(used_ * 2 + 1);
    }
    std::memmove(data_ + index + 1, data_ + index, (used_ - index) * sizeof(T));
    data_[index] = c;
    ++used_;
}

// Compares character by character; when one text is the beginning of the other, the shorter sorts
// first ("ab" before "abc"). Bytes compare as signed, so byte 0xE9 (-23) sorts before 'A' in a
// stringc, whereas its widened form 0xFFE9 sorts after 'A' in a stringw.
template <typename T>
bool text_string<T>::operator<(const text_string& other) const {
    const u32 n = (used_ < other.used_ ? used_ : other.used_) - 1;
    for (u32 i = 0; i < n; ++i) {
        const s32 a = orderValue(data_[i]);
        const s32 b = orderValue(other.data_[i]);
        if (a != b) {
            return a < b;
        }
    }
    return used_ < other.used_;
}

template <typename T>
bool text_string<T>::operator==(const text_string& other) const {
    // Equal sizes are checked first, which keeps memcmp within both texts. Unlike the pointer
    // comparison below, this also compares characters after an embedded NUL.
    return used_ == other.used_ && std::memcmp(data_, other.data_, used_ * sizeof(T)) == 0;
}

// Compares up to the first NUL on either side. A null pointer equals no string, not even the empty
// one.
template <typename T>
bool text_string<T>::operator==(const T* text) const {
    if (text == nullptr) {
        return false;
    }
    u32 i = 0;
    for (; data_[i] != 0 && text[i] != 0; ++i) {
        if (data_[i] != text[i]) {
            return false;
        }
    }
    return data_[i] == 0 && text[i] == 0;
}

// Whether the first n characters agree; n of 0 is true for a text that is not null. If both end
// before n, they are equal.
template <typename T>
bool text_string<T>::equalsN(const T* text, u32 n) const {
    if (text == nullptr) {
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        if (data_[i] != text[i]) {
            return false;
        }
        // Both texts end here, since the characters just matched; going on would read past the
        // NULs.
        if (data_[i] == 0) {
            return true;
        }
    }
    return true;
}

namespace {

// Folds only A-Z, independent of the locale; other letters keep their case, unlike in makeLower.
constexpr c16 asciiLower(c16 c) { return (c >= 0x41 && c <= 0x5A) ? static_cast<c16>(c + 0x20) : c; }

// Whether a 16-bit unit is one of the 8-bit list entries (sign-extended).
bool inList(c16 c, const c8* list, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        if (c == widen(list[i])) {
            return true;
        }
    }
    return false;
}

constexpr c8 kBlanks[] = {' ', '\t', '\n', '\r'};
// Must match the number of entries in kBlanks, which has no terminator for inList to stop at.
constexpr u32 kBlankCount = 4;

template <typename C>
bool isBlank(C c) {
    if constexpr (std::same_as<C, c16>) {
        return inList(c, kBlanks, kBlankCount);
    } else {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
}

}  // namespace

template <typename T>
bool text_string<T>::equalsIgnoreCase(const text_string& other) const
    requires std::same_as<T, c16>
{
    if (used_ != other.used_) {
        return false;
    }
    for (u32 i = 0; i < used_; ++i) {
        if (asciiLower(data_[i]) != asciiLower(other.data_[i])) {
            return false;
        }
    }
    return true;
}

// Position of the first occurrence, or -1; an empty text is never found. The bytes are widened
// with sign extension, so byte 0xE9 matches unit 0xFFE9 and not 0x00E9. In "banana", "nan" is
// tried at starts 0 to 3 and found at 2.
template <typename T>
s32 text_string<T>::find(const c8* text) const
    requires std::same_as<T, c16>
{
    if (text == nullptr) {
        return -1;
    }
    const u32 n = textLength(text);
    const u32 len = used_ - 1;
    if (n == 0 || n > len) {
        return -1;
    }
    for (u32 start = 0; start + n <= len; ++start) {
        u32 i = 0;
        while (i < n && data_[start + i] == widen(text[i])) {
            ++i;
        }
        if (i == n) {
            return static_cast<s32>(start);
        }
    }
    return -1;
}

template <typename T>
s32 text_string<T>::findLast(c16 c, s32 start) const
    requires std::same_as<T, c16>
{
    const s32 last = static_cast<s32>(used_ - 1);
    if (start < 0 || start > last) {
        // -1 and positions past the end both mean "from the end"; other negative values become 0,
        // so only the first character is tested. In "a/b/c", looking for '/' from -1 gives 3, and
        // from 2 gives 1.
        start = start < 0 && start != -1 ? 0 : last;
    }
    for (s32 i = start; i >= 0; --i) {
        if (data_[i] == c) {
            return i;
        }
    }
    return -1;
}

// Position of the last character that appears in list, or -1. The scan starts on the terminating
// NUL, so a list containing 0 gives the string's length.
template <typename T>
s32 text_string<T>::findLastChar(const c16* list, u32 count) const
    requires std::same_as<T, c16>
{
    if (list == nullptr) {
        return -1;
    }
    for (s32 i = static_cast<s32>(used_ - 1); i >= 0; --i) {
        for (u32 k = 0; k < count; ++k) {
            if (data_[i] == list[k]) {
                return i;
            }
        }
    }
    return -1;
}

// The terminating NUL is not examined, so an empty string or one made up entirely of listed
// characters gives -1. A null list excludes nothing: any non-empty string gives 0.
template <typename T>
s32 text_string<T>::findFirstCharNotInList(const c8* list, u32 count) const
    requires std::same_as<T, c16>
{
    for (u32 i = 0; i + 1 < used_; ++i) {
        if (list == nullptr || !inList(data_[i], list, count)) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// A length of zero or less, or an index at or past the end, gives an empty string.
template <typename T>
text_string<T> text_string<T>::subString(u32 index, s32 length) const {
    text_string result;
    const u32 len = used_ - 1;
    if (length <= 0 || index >= len) {
        return result;
    }
    u32 n = static_cast<u32>(length);
    // Comparing with the remainder, rather than adding index and length, cannot overflow. For
    // "hello", index 3 and length 10 leave n = 2, giving "lo".
    if (n > len - index) {
        n = len - index;
    }
    result.assign(data_ + index, n);
    return result;
}

template <typename T>
text_string<T> text_string<T>::subString(u32 index) const
    requires std::same_as<T, c16>
{
    text_string result;
    const u32 len = used_ - 1;
    if (index < len) {
        result.assign(data_ + index, len - index);
    }
    return result;
}

// Removes up to count characters in place and keeps the capacity; an index at or past the end
// changes nothing.
template <typename T>
void text_string<T>::erase(u32 index, u32 count) {
    const u32 len = used_ - 1;
    if (index >= len) {
        return;
    }
    if (count > len - index) {
        count = len - index;
    }
    // The moved part includes the NUL. Erasing 2 at index 1 of "abcdef" (used_ 7) moves four
    // units, "def" and the NUL, leaving "adef" with used_ 5.
    std::memmove(data_ + index, data_ + index + count, (used_ - index - count) * sizeof(T));
    used_ -= count;
}

template <typename T>
void text_string<T>::trim() {
    const u32 len = used_ - 1;
    u32 first = 0;
    while (first < len && isBlank(data_[first])) {
        ++first;
    }
    // Covers the empty string as well as one of blanks only, so len - 1 below cannot wrap around.
    if (first == len) {
        assign(static_cast<const T*>(nullptr));
        return;
    }
    // The character at first is known not to be blank, so the backward scan ends there at the
    // latest. For "  ab " first is 2 and last is 3, which keeps 2 characters.
    u32 last = len - 1;
    while (last > first && isBlank(data_[last])) {
        --last;
    }
    *this = subString(first, static_cast<s32>(last - first + 1));
}

// Maps unit by unit, so the length never changes. The result for letters outside ASCII depends on
// the current C locale.
template <typename T>
void text_string<T>::makeLower()
    requires std::same_as<T, c16>
{
    for (u32 i = 0; i + 1 < used_; ++i) {
        data_[i] = static_cast<c16>(std::towlower(static_cast<std::wint_t>(data_[i])));
    }
}

// The member bodies live in this source file, so other sources can link only against these two
// instantiations; a string of another character type would need its own line here.
template class text_string<c8>;
template class text_string<c16>;

stringc concat(const stringc& a, const stringc& b) {
    stringc result(a);
    result.append(b);
    return result;
}

stringc operator+(const stringc& a, const stringc& b) { return concat(a, b); }

// A null b leaves just a copy of a, because append ignores null.
stringc operator+(const stringc& a, const c8* b) {
    stringc result(a);
    result.append(b);
    return result;
}

stringc operator+(const c8* a, const stringc& b) {
    stringc result(a);
    result.append(b);
    return result;
}

// b is converted to a stringc first, so that the append deals with a single character width.
stringc concatWide(const stringc& a, const c16* b) {
    stringc result(a);
    result.append(stringc(b));
    return result;
}

stringw operator+(const stringw& a, const stringw& b) {
    stringw result(a);
    result.append(b);
    return result;
}

stringw operator+(const stringw& a, const c16* b) {
    stringw result(a);
    result.append(b);
    return result;
}

stringw prepend(const c16* a, const stringw& b) {
    stringw result(a);
    result.append(b);
    return result;
}

stringw operator+(const c16* a, const stringw& b) { return prepend(a, b); }

stringw operator+(const stringw& a, const c8* b) {
    stringw result(a);
    result.append(stringw(b));
    return result;
}

}  // namespace kyr
