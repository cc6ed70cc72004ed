#include "ebank/sax_parser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "ebank/exception.h"
#include "ebank/string_util.h"
#include "platform/static_order.h"
#include "platform/thread_slot.h"

namespace ebank {

bool SAXContentHandlerImpl::startElement(const std::string&, const MapString&) {
    text_.clear();
    return true;
}

void SAXContentHandlerImpl::Prepare(Element& object, const std::string& name, const MapString& attributes) {
    object.Clear();
    if (attributes.empty() && object.Name() != name && object.IsPlainBesidesName()) {
        if (Element::Header* shape = Shape(name)) {
            object.AdoptHeader(shape);
            return;
        }
    }
    object.SetAttributes(attributes);
    object.SetName(name);
}

Element::Header* SAXContentHandlerImpl::Shape(const std::string& name) {
    for (std::size_t looked = 0; looked < shapeCount_; ++looked) {
        lastShape_ = lastShape_ + 1 < shapeCount_ ? lastShape_ + 1 : 0;
        const NamedShape& shape = shapes_[lastShape_];
        if ((key_ != nullptr && shape.key == key_) || shape.header->name == name) {
            return shape.header;
        }
    }
    if (shapeCount_ == kMaxShapes) {
        return nullptr;
    }
    Element::Header* header = Element::KeptHeader(name, key_);
    if (header == nullptr) {
        header = Element::NamedHeader(name);
    }
    lastShape_ = shapeCount_++;
    shapes_[lastShape_] = {key_, header};
    return header;
}

void SAXContentHandlerImpl::ForgetKeys() {
    for (std::size_t i = 0; i < shapeCount_; ++i) {
        Element::Release(shapes_[i].header);
    }
    shapeCount_ = 0;
    lastShape_ = 0;
    key_ = nullptr;
}

bool SAXContentHandlerImpl::endElement(const std::string&) {
    currentField_.GetValue() = std::move(text_);
    text_.clear();
    return true;
}

bool LevelSAXHandler::startDocument() {
    if (clearedTarget_ != nullptr) {
        clearedTarget_->Clear();
    }
    level_ = 0;
    return true;
}

bool LevelSAXHandler::startElement(const std::string& localName, const MapString& attributes) {
    SAXContentHandlerImpl::startElement(localName, attributes);
    return Open(++level_, localName, attributes);
}

bool LevelSAXHandler::endElement(const std::string& localName) {
    SAXContentHandlerImpl::endElement(localName);
    return Close(level_--, localName);
}

namespace {

// One parse: the handler, the context, and whether the parse must fail.
struct ParseState {
    SAXContentHandlerImpl* handler;
    xmlParserCtxtPtr context;
    bool failed;
    std::string name;  // the current event's element name, its buffer reused
};

const std::string& NameOf(void* userData, const xmlChar* name) {
    std::string& buffer = static_cast<ParseState*>(userData)->name;
    buffer.assign(reinterpret_cast<const char*>(name));
    return buffer;
}

std::string ToString(const xmlChar* text) { return text ? std::string(reinterpret_cast<const char*>(text)) : std::string(); }

void Refuse(ParseState* state) {
    state->failed = true;
    xmlStopParser(state->context);
}

// Runs one handler event. No exception may cross libxml2's frames: a throw
// is a refusal like a false result.
template <typename Event>
void Deliver(void* userData, Event&& event) {
    auto* state = static_cast<ParseState*>(userData);
    if (state->failed) {
        return;
    }
    bool accepted = false;
    try {
        accepted = event(*state->handler);
    } catch (...) {
        accepted = false;
    }
    if (!accepted) {
        Refuse(state);
    }
}

void OnStartDocument(void* userData) {
    static_cast<ParseState*>(userData)->handler->ForgetKeys();
    Deliver(userData, [](SAXContentHandlerImpl& handler) { return handler.startDocument(); });
}

// An element is named by its local name, an attribute by its qualified name;
// libxml2 hands namespace declarations over apart, so they never reach the map.
void OnStartElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                    int attributeCount, int, const xmlChar** attributes) {
    Deliver(userData, [&](SAXContentHandlerImpl& handler) {
        const std::string& elementName = NameOf(userData, localName);
        MapString map;
        // Five entries per attribute: local name, prefix, namespace, value, value end.
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            std::string name = ToString(attribute[0]);
            if (name.empty()) {
                continue;
            }
            if (attribute[1] != nullptr) {
                std::string attributePrefix = ToString(attribute[1]);
                name = attributePrefix + ":" + name;
                if (attributePrefix != "xml" && !handler.TakePrefixedAttribute(elementName, name)) {
                    continue;
                }
            }
            const char* value = reinterpret_cast<const char*>(attribute[3]);
            const char* valueEnd = reinterpret_cast<const char*>(attribute[4]);
            std::string text = value ? std::string(value, valueEnd) : std::string();
            // Without entity substitution libxml2 hands every "&" of a value
            // over as "&#38;"; a literal "&" cannot occur otherwise.
            if (text.find('&') != std::string::npos) {
                text = StringReplaceAll(text, "&#38;", "&");
            }
            map[std::move(name)] = std::move(text);
        }
        handler.SetElementPrefix(reinterpret_cast<const char*>(prefix));
        // libxml2 keeps one copy of each name of a text in its dictionary.
        handler.SetElementKey(localName);
        return handler.startElement(elementName, map);
    });
}

void OnEndElement(void* userData, const xmlChar* localName, const xmlChar*, const xmlChar*) {
    Deliver(userData, [&](SAXContentHandlerImpl& handler) { return handler.endElement(NameOf(userData, localName)); });
}

void OnCharacters(void* userData, const xmlChar* text, int length) {
    Deliver(userData, [&](SAXContentHandlerImpl& handler) {
        handler.characters(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
        return true;
    });
}

// Outside input reaches this reader: no document type, so no DTD, no entity
// expansion and no file or network access driven by the text.
void OnDocumentType(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
    Refuse(static_cast<ParseState*>(userData));
}

void OnEntityDeclaration(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Refuse(static_cast<ParseState*>(userData));
}

// Keeps libxml2's messages off the process's output; an error (an
// undeclared namespace prefix among them) fails the parse.
void OnError(void* userData, xmlErrorPtr error) {
    auto* state = static_cast<ParseState*>(userData);
    if (error != nullptr && error->level >= XML_ERR_ERROR) {
        state->failed = true;
    }
}

xmlSAXHandler MakeHandler() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof(sax));
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = OnStartDocument;
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    sax.ignorableWhitespace = OnCharacters;
    sax.cdataBlock = OnCharacters;
    sax.internalSubset = OnDocumentType;
    sax.externalSubset = OnDocumentType;
    sax.entityDecl = OnEntityDeclaration;
    sax.serror = OnError;
    return sax;
}

void InitParserOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// A kept context that grew past these is dropped after its document, so one
// large or many-named text cannot pin memory in a thread for good.
constexpr int kMaxKeptNames = 4096;
constexpr int kMaxKeptAttributeSlots = 5 * 256;

// One parser context per thread, with its name dictionary, reused from
// document to document: creating and freeing a context takes libxml2's
// process-wide dictionary lock, which every thread of the process would
// otherwise queue on. Only a context whose last document parsed to the end
// is kept, so no state of a broken document reaches the next one.
class ThreadParserContext {
public:
    ThreadParserContext() = default;
    ThreadParserContext(const ThreadParserContext&) = delete;
    ThreadParserContext& operator=(const ThreadParserContext&) = delete;
    ~ThreadParserContext() { Drop(); }

    // The thread's context, or a context of its own for a parse that starts
    // while the thread's is in use; null when none can be made.
    xmlParserCtxtPtr Acquire() {
        if (inUse_) {
            return xmlNewParserCtxt();
        }
        if (context_ == nullptr) {
            context_ = xmlNewParserCtxt();
        }
        inUse_ = context_ != nullptr;
        return context_;
    }

    // Gives the context back after its document; a clean end keeps it.
    void Release(xmlParserCtxtPtr context, bool parsedToTheEnd) {
        if (context != context_) {
            xmlFreeParserCtxt(context);
            return;
        }
        inUse_ = false;
        const bool keep = parsedToTheEnd && xmlDictSize(context->dict) <= kMaxKeptNames &&
                          context->maxatts <= kMaxKeptAttributeSlots;
        if (keep) {
            xmlCtxtReset(context);  // frees the input, a copy of the text
        } else {
            Drop();
        }
    }

private:
    void Drop() {
        if (context_ != nullptr) {
            xmlFreeParserCtxt(context_);
            context_ = nullptr;
        }
    }

    xmlParserCtxtPtr context_ = nullptr;
    bool inUse_ = false;
};

// Made on first use, so that a parse during another file's start-up finds it.
platform::ThreadSlot<ThreadParserContext>& ParserContextSlot() {
    static platform::ThreadSlot<ThreadParserContext> slot;
    return slot;
}

ThreadParserContext* ThisThreadsParserContext() { return ParserContextSlot().Get(); }

// The slot is made before the module's entry, so that it ends after it: the
// threads that the entry ends at unload free their contexts as they end.
struct SlotBeforeTheEntry {
    SlotBeforeTheEntry() { ParserContextSlot(); }
} slotBeforeTheEntry QN_BEFORE_MODULE_ENTRY;

// Puts the text in front of a fresh or reset context, as a memory document.
bool PushText(xmlParserCtxtPtr context, const std::string& text) {
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateMem(text.data(), static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr) {
        return false;
    }
    xmlParserInputPtr input = xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
        xmlFreeParserInputBuffer(buffer);
        return false;
    }
    return inputPush(context, input) >= 0;
}

void Parse(const std::string& text, SAXContentHandlerImpl& handler) {
    if (text.empty()) {
        throw TException("ET10078");
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        throw TException("ET10079");
    }
    InitParserOnce();
    ThreadParserContext* contexts = ThisThreadsParserContext();
    xmlParserCtxtPtr context = contexts != nullptr ? contexts->Acquire() : nullptr;
    if (context == nullptr) {
        throw TException("ET10079");
    }
    ParseState state{&handler, context, false, std::string()};
    bool wellFormed = false;
    if (PushText(context, text)) {
        // The context's own handler, so that freeing the context frees what it allocated.
        *context->sax = MakeHandler();
        context->userData = &state;
        xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        const int result = xmlParseDocument(context);
        wellFormed = result == 0 && context->wellFormed && context->nsWellFormed;
        context->userData = nullptr;
    }
    contexts->Release(context, wellFormed && !state.failed);
    if (state.failed || !wellFormed) {
        throw TException("ET10079");
    }
}

}  // namespace

bool SaxParseText(const std::string& text, SAXContentHandlerImpl& handler, std::string& errorText) {
    try {
        Parse(text, handler);
        return true;
    } catch (const TException& e) {
        errorText = e.Message("\r\n", false);
    } catch (...) {
        errorText = "ET10079";
    }
    return false;
}

bool ParseXml(const std::string& text, SAXContentHandlerImpl& handler) {
    std::string errorText;
    return SaxParseText(text, handler, errorText);
}

}  // namespace ebank
