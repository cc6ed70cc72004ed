#pragma once
// The event reader under every document reader: one parse of an in-memory
// UTF-8 text, driving a handler that fills one document object. Internal to
// the library.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ebank/element.h"
#include "ebank/field.h"

namespace ebank {

// Receives the events of one parse in document order. A handler refuses an
// event by returning false (or by throwing), which ends the parse as a failure.
class SAXContentHandlerImpl {
public:
    SAXContentHandlerImpl() = default;
    SAXContentHandlerImpl(const SAXContentHandlerImpl&) = delete;
    SAXContentHandlerImpl& operator=(const SAXContentHandlerImpl&) = delete;
    virtual ~SAXContentHandlerImpl() { ForgetKeys(); }

    virtual bool startDocument() { return true; }
    // The element's local name (without its namespace prefix) and its
    // attributes by qualified name (prefix included); namespace declarations
    // are not attributes. The base empties the text buffer.
    virtual bool startElement(const std::string& localName, const MapString& attributes);
    // Asked for each attribute with a namespace prefix other than "xml",
    // before startElement of its element: false leaves it out of the map.
    virtual bool TakePrefixedAttribute(const std::string&, const std::string&) { return true; }
    // The base moves the text buffer into the current field's value.
    virtual bool endElement(const std::string& localName);
    // Character data, CDATA and white space alike, already decoded.
    void characters(const char* text, std::size_t length) { text_.append(text, length); }

    // A key of the element being started's local name, the same for the same
    // name throughout one text, or null.
    void SetElementKey(const void* key) { key_ = key; }
    // A new text begins: no key of the last one stands for a name any more.
    void ForgetKeys();

    // The namespace prefix of the element being started; "" when it has none.
    const std::string& ElementPrefix() const { return prefix_; }
    void SetElementPrefix(const char* prefix) {
        if (prefix != nullptr) {
            prefix_ = prefix;
        } else if (!prefix_.empty()) {
            prefix_.clear();
        }
    }

protected:
    // Readies a working object or target for an element: cleared, the
    // element's attributes copied in, named after the element. Elements of
    // one tag without attributes share one header.
    void Prepare(Element& object, const std::string& name, const MapString& attributes);
    // The current field, to be moved from; Prepare readies it for the next
    // element, and a moved-from field is as empty as a fresh one.
    Field&& TakeField() { return std::move(currentField_); }

    Field currentField_;
    std::string text_;

private:
    // The header of each tag seen without attributes, as many as a message
    // has field names at most: a text of many more tags shares no more
    // headers than that.
    static constexpr std::size_t kMaxShapes = 64;
    Element::Header* Shape(const std::string& name);

    struct NamedShape {
        const void* key;
        // One the process keeps, or one this reader holds a count of.
        Element::Header* header;
    };

    std::string prefix_;
    const void* key_ = nullptr;
    std::array<NamedShape, kMaxShapes> shapes_;
    std::size_t shapeCount_ = 0;
    // Where the last tag was found: rows repeat their tags in order.
    std::size_t lastShape_ = 0;
};

// A handler that takes each element by its nesting level, the root being 1.
class LevelSAXHandler : public SAXContentHandlerImpl {
public:
    // The target, when given, is cleared before the root element.
    explicit LevelSAXHandler(Element* clearedTarget) : clearedTarget_(clearedTarget) {}

    bool startDocument() override;
    bool startElement(const std::string& localName, const MapString& attributes) final;
    bool endElement(const std::string& localName) final;

protected:
    // Prepares what the element at that level becomes; false refuses it.
    virtual bool Open(int level, const std::string& name, const MapString& attributes) = 0;
    // Stores what the element at that level became; false refuses it.
    virtual bool Close(int level, const std::string& name) = 0;

private:
    Element* clearedTarget_;
    int level_ = 0;
};

// Parses the text through the handler. On failure the error text holds the
// codes joined by "\r\n": ET10078 for an empty text, ET10079 for malformed
// XML (an undeclared namespace prefix among it), a document type
// declaration, or a handler refusal.
bool SaxParseText(const std::string& text, SAXContentHandlerImpl& handler, std::string& errorText);

// SaxParseText for callers that need only the result.
bool ParseXml(const std::string& text, SAXContentHandlerImpl& handler);

}  // namespace ebank
