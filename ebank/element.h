#pragma once
// The base of every node of the system's XML documents: tag name,
// attributes, and the encoding a written document declares.

#include <map>
#include <string>

namespace ebank {

// Ordered by byte-wise comparison of the keys as unsigned values.
using MapString = std::map<std::string, std::string>;

class Element {
public:
    Element();
    virtual ~Element();

    // The element as XML text.
    virtual std::string ToString() const = 0;
    // Empties the attributes; name and encoding stay.
    virtual void Clear();

    std::string GetEncoding() const;
    void SetEncoding(const std::string& encoding);

    void SetAttribute(const std::string& name, const std::string& value);
    // Sets every pair of the map; attributes of other names stay.
    void SetAttributes(const MapString& attributes);
    MapString GetAttributes() const;
    // The attributes without a copy, valid while the element is.
    const MapString& Attributes() const { return attributes_; }
    bool HasAttributes() const { return !attributes_.empty(); }
    // The attribute's value; an absent name is first inserted with "".
    std::string GetAttribute(const std::string& name);

    std::string GetName() const;
    void SetName(const std::string& name);

protected:
    Element(const Element&) = default;
    Element(Element&&) = default;
    Element& operator=(const Element&) = default;
    Element& operator=(Element&&) = default;

    MapString attributes_;
    std::string encoding_;
    std::string name_;
};

}  // namespace ebank
