// The XML writer behind profiles, property sets and saved scenes: UTF-16
// little-endian text with a byte-order mark, written straight to an output
// file, indented by one tab per open element.
#pragma once

#include "engine/core/array.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

#include <string>

namespace kyr {

class IOutputFile;

// Never adds a line break by itself: callers call writeLineBreak where they
// want one. Attribute values, text and comments are escaped with the seven
// entities the reader knows, so whatever is written reads back unchanged.
// A null name or text writes nothing; so does a writer without a file.
//
// Created with one reference for the caller.
class XmlWriter : public virtual RefCounted {
public:
    // Holds a reference to file for the writer's whole life; file may be null.
    explicit XmlWriter(IOutputFile* file);

    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // The byte-order mark, the XML declaration and a line break.
    virtual void writeXmlHeader();
    // Pairs are written for the indices below the smaller of the two counts.
    virtual void writeElement(const c16* name, bool empty, const array<stringw>& attributeNames,
                              const array<stringw>& attributeValues);
    // Up to five attributes; a pair whose name or value is null is left out.
    virtual void writeElement(const c16* name, bool empty,
                              const c16* name1 = nullptr, const c16* value1 = nullptr,
                              const c16* name2 = nullptr, const c16* value2 = nullptr,
                              const c16* name3 = nullptr, const c16* value3 = nullptr,
                              const c16* name4 = nullptr, const c16* value4 = nullptr,
                              const c16* name5 = nullptr, const c16* value5 = nullptr);
    virtual void writeComment(const c16* text);
    virtual void writeClosingTag(const c16* name);
    virtual void writeText(const c16* text);
    // A carriage return and a line feed.
    virtual void writeLineBreak();

    // True once a write of the file came up short (or when there is no file
    // at all): the document on the file is incomplete and must not be taken
    // as saved. Nothing more is written after a failed write.
    [[nodiscard]] bool hasWriteError() const;

protected:
    ~XmlWriter() override;

private:
    void put(c16 c);
    void put(const c16* text);
    void putEscaped(const c16* text);
    void putTabs();
    void beginElement(const c16* name);
    void putAttribute(const c16* name, const c16* value);
    void endElement(bool empty);
    // Hands what was put to the file in one write and checks that all of it
    // got there.
    void flush();

    RefHandle<IOutputFile> file_;
    s32 tabs_ = 0;
    bool textWrittenLast_ = false;
    bool failed_ = false;
    std::string pending_;  // bytes of the operation in progress
};

// A new writer over file (one reference for the caller); for a null file, a
// writer that writes nothing.
[[nodiscard]] XmlWriter* createXmlWriterFromFile(IOutputFile* file);

}  // namespace kyr
