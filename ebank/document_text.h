#pragma once
// How every document class reads itself from text and writes itself as text,
// each under its own failure code. Internal to the library.

#include <string>

#include "ebank/exception.h"
#include "ebank/xml_format.h"

namespace ebank {

// Reads the text into the document; on success the document takes the
// text's declared encoding.
template <typename Document>
void ReadOrRaise(const std::string& text, Document& document, bool (*parse)(const std::string&, Document&),
                 const char* code) {
    if (!parse(text, document)) {
        throw TException(code);
    }
    document.SetEncoding(XmlDeclaredEncoding(text));
}

template <typename Document>
std::string WriteOrRaise(const Document& document, bool (*write)(const Document&, std::string&), const char* code) {
    std::string text;
    if (!write(document, text)) {
        throw TException(code);
    }
    return text;
}

}  // namespace ebank
