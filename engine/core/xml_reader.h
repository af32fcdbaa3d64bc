// The forward-only XML pull reader every XML file of the engine and the game
// goes through: it swallows a file whole, turns it into 16-bit text and hands
// out one node at a time.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <memory>
#include <vector>

namespace kyr {

class IInputFile;

enum class XmlNodeType : u32 {
    None = 0,         // before the first node
    Element = 1,      // start tag
    ElementEnd = 2,   // end tag
    Text = 3,
    Comment = 4,
    Cdata = 5,
    Declaration = 6,  // anything between "<?" and '>'
};

struct XmlAttribute {
    stringw name;
    stringw value;
};

// Limits on untrusted documents. A file above the size limit is not read at
// all; a document that opens elements deeper than the nesting limit or gives
// one element more attributes than the attribute limit stops at that point
// (its next read fails), so that recursive callers and attribute storage stay
// bounded whatever the file holds.
inline constexpr s32 kMaxXmlFileBytes = 64 * 1024 * 1024;
inline constexpr u32 kMaxXmlNestingDepth = 256;
inline constexpr u32 kMaxXmlAttributesPerElement = 1024;

// Reads UTF-32 and UTF-16 (either byte order, told by the byte-order mark),
// UTF-8 (with a mark, or without one when the bytes are valid UTF-8) and one
// byte per character. It does not validate and builds no tree: malformed
// markup yields whatever nodes it reads as, never a crash.
//
// Created with one reference for the caller.
class XmlReader : public virtual RefCounted {
public:
    // Reads the whole file now; the file can be released at once afterwards.
    // A null, empty, unreadable or oversized file gives a reader whose first
    // read() fails.
    explicit XmlReader(IInputFile* file);

    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Parses the next node; false at the end of the document (and from then on).
    [[nodiscard]] virtual bool read();

    // The current element's tag ends in "/>": no end tag follows.
    [[nodiscard]] virtual bool isEmptyElement() const;
    [[nodiscard]] virtual XmlNodeType getNodeType() const;
    // The tag name of an element or element end, the decoded text of a text
    // node, the inner text of a comment or CDATA section.
    [[nodiscard]] virtual const stringw& getNodeName() const;
    [[nodiscard]] virtual const stringw& getNodeData() const;

    [[nodiscard]] virtual s32 getAttributeCount() const;
    [[nodiscard]] virtual const array<XmlAttribute>& getAttributeList() const;
    // Empty text when index is out of range.
    [[nodiscard]] virtual const stringw& getAttributeName(s32 index) const;
    // The first attribute of exactly that name (letter case matters); empty
    // text when there is none or name is null or empty.
    [[nodiscard]] virtual const stringw& getAttributeValue(const c16* name) const;
    [[nodiscard]] virtual const stringw& getAttributeValue(s32 index) const;
    // The number getters return defaultValue when the attribute is absent.
    [[nodiscard]] virtual s32 getAttributeValueAsInt(s32 index, s32 defaultValue) const;
    [[nodiscard]] virtual s32 getAttributeValueAsInt(const c16* name, s32 defaultValue) const;
    // An optional sign and decimal digits; saturates at the 64-bit limits.
    [[nodiscard]] virtual s64 getAttributeValueAsInt64(s32 index, s64 defaultValue) const;
    [[nodiscard]] virtual s64 getAttributeValueAsInt64(const c16* name, s64 defaultValue) const;
    [[nodiscard]] virtual f32 getAttributeValueAsFloat(s32 index, f32 defaultValue) const;
    [[nodiscard]] virtual f32 getAttributeValueAsFloat(const c16* name, f32 defaultValue) const;
    // The name of the file read (empty for a reader over no file), for the
    // warnings of readers that check what they read.
    [[nodiscard]] const stringw& getFileName() const { return fileName_; }

    // The entities every reader replaces, shared by all readers: each entry
    // is the replacement character followed by the entity's name and ';'
    // ("<lt;"). Numeric character references are decoded besides these.
    [[nodiscard]] virtual const array<stringw>& getEntityTable() const;
    // Appends an entry in the table's form; it applies to every reader from
    // then on. An entry without a name is refused.
    virtual void addEntity(const stringw& entity);

    // Puts the shared table back to the seven stock entities (for tests).
    static void resetEntityTable();

protected:
    ~XmlReader() override;

private:
    void load(IInputFile* file);
    // Stops the document: every later read() fails.
    void stop() { cursor_ = textEnd_; }
    // At the end of the document: one warning when elements are still open.
    void noteEnd();
    // False when the tag stops the document (cut off, or over a limit).
    [[nodiscard]] bool parseElement();
    void parseElementEnd();
    void parseComment();
    void parseCdata();
    // Decodes entities of [begin, end) into out.
    void decodeInto(stringw& out, const c16* begin, const c16* end) const;
    [[nodiscard]] const XmlAttribute* findAttribute(const c16* name) const;
    // The attribute of the current element at index, or null.
    [[nodiscard]] const XmlAttribute* attributeAt(s32 index) const;
    void setAttributeCount(u32 count);
    // The name of an element, element end, comment or CDATA section (null
    // for the empty name).
    void setNodeName(const c16* text, u32 length);

    std::unique_ptr<c16[]> text_;     // converted document plus a terminating zero
    const c16* cursor_ = nullptr;
    const c16* textStart_ = nullptr;
    const c16* textEnd_ = nullptr;    // the terminating zero
    XmlNodeType nodeType_ = XmlNodeType::None;
    stringw nodeName_;
    // The decoded text of a text node; nameIsText_ says which of the two
    // the current node's name is (a declaration keeps the one before). The
    // text is made from the pending run when it is first asked for.
    mutable stringw textName_;
    bool nameIsText_ = false;
    mutable bool textPending_ = false;
    bool pendingEntity_ = false;
    const c16* pendingText_ = nullptr;
    u32 pendingLength_ = 0;
    bool emptyElement_ = false;
    // Slots beyond attributeCount_ are kept for reuse, so that a document
    // does not allocate attribute texts element after element; they are cut
    // off before the array itself is handed out.
    mutable array<XmlAttribute> attributes_;
    u32 attributeCount_ = 0;
    u32 depth_ = 0;
    bool endNoted_ = false;
    stringw fileName_;
    mutable std::vector<c16> scratch_;  // entity decoding
};

// A new reader over the whole of file (one reference for the caller); null
// for a null file.
[[nodiscard]] XmlReader* createXmlReaderFromFile(IInputFile* file);

}  // namespace kyr
