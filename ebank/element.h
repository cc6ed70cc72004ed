#pragma once
// The base of every node of the system's XML documents: tag name,
// attributes, and the encoding a written document declares.

#include <map>
#include <memory>
#include <string>

namespace ebank {

// Ordered by byte-wise comparison of the keys as unsigned values.
using MapString = std::map<std::string, std::string>;

// An element's attributes with value semantics. Most elements of a message
// have none, so the map is made only when the first attribute is set: an
// element without attributes costs one pointer.
class AttributeMap {
public:
    AttributeMap() = default;
    AttributeMap(const AttributeMap& other);
    AttributeMap(AttributeMap&& other) noexcept = default;
    AttributeMap& operator=(const AttributeMap& other);
    AttributeMap& operator=(AttributeMap&& other) noexcept = default;
    ~AttributeMap();

    const MapString& Get() const;
    // The value under that name, inserted empty when absent.
    std::string& operator[](const std::string& name);
    bool empty() const { return map_ == nullptr || map_->empty(); }
    void clear() { map_.reset(); }

private:
    std::unique_ptr<MapString> map_;
};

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
    // The attributes without a copy, valid while the element is unchanged.
    const MapString& Attributes() const { return attributes_.Get(); }
    bool HasAttributes() const { return !attributes_.empty(); }
    // The attribute's value; an absent name is first inserted with "".
    std::string GetAttribute(const std::string& name);

    std::string GetName() const;
    // The name without a copy, valid while the element is unchanged.
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);

protected:
    Element(const Element& other);
    Element(Element&&) noexcept = default;
    Element& operator=(const Element& other);
    Element& operator=(Element&&) noexcept = default;

    AttributeMap attributes_;
    std::string name_;

private:
    // Null for "UTF-8", the encoding of nearly every element, so that making,
    // moving and freeing one costs nothing.
    std::unique_ptr<std::string> encoding_;
};

}  // namespace ebank
