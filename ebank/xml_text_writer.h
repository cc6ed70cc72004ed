#pragma once
// A small streaming XML writer: the declaration, then elements written in
// order. It checks every element and attribute name (and namespace prefix)
// and every text, so nothing it writes can be malformed. Internal to the
// library; failures are raised as TException.

#include <map>
#include <string>
#include <vector>

#include "ebank/element.h"

namespace ebank {

class XmlTextWriter {
public:
    // Writes the declaration; an empty encoding leaves out the encoding
    // pseudo-attribute. ET10071 for an encoding that is not an encoding name.
    explicit XmlTextWriter(const std::string& encoding);

    // Opens an element with its attributes in name order. An attribute with
    // an empty value is left out; "xmlns" attributes declare namespaces.
    // ET10062 for an invalid element name, ET10072 for an invalid attribute
    // name, ET10073 for a value XML cannot carry.
    void StartElement(const std::string& name, const MapString& attributes);
    // Character data of the open element, escaped; ET10071 for text XML cannot carry.
    void Text(const std::string& text);
    void EndElement();

    // The whole text; every element must have been ended (ET10068 otherwise).
    std::string Finish();

private:
    struct OpenElement {
        std::string name;
        std::map<std::string, std::string> namespaces;  // prefix to name, declared here
        bool startTagOpen;
    };

    void CloseStartTag();
    const std::string* FindNamespace(const std::string& prefix, const OpenElement& element) const;

    std::string out_;
    std::vector<OpenElement> open_;
    bool rootWritten_ = false;
};

}  // namespace ebank
