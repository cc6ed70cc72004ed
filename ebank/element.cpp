/*
 * Stores an element's attributes and encoding behind pointers that stay null in the common case: a
 * null map reads as no attributes, a null encoding as "UTF-8". Copying duplicates what the
 * pointers hold, so two elements never share a map or an encoding.
 */
#include "ebank/element.h"

namespace ebank {

namespace {

const char kDefaultEncoding[] = "UTF-8";

std::unique_ptr<std::string> EncodingCopy(const std::unique_ptr<std::string>& encoding) {
    return encoding ? std::make_unique<std::string>(*encoding) : nullptr;
}

}  // namespace

// A map that was made but holds nothing is copied as null, so copies drop the needless allocation.
AttributeMap::AttributeMap(const AttributeMap& other)
    : map_(other.empty() ? nullptr : std::make_unique<MapString>(*other.map_)) {}

AttributeMap& AttributeMap::operator=(const AttributeMap& other) {
    if (this != &other) {
        // The copy is finished before the old map is given up, so a failed allocation leaves the
        // target unchanged.
        AttributeMap copy(other);
        map_ = std::move(copy.map_);
    }
    return *this;
}

AttributeMap::~AttributeMap() = default;

const MapString& AttributeMap::Get() const {
    // One shared empty map lets Get return a reference even when no map was made.
    static const MapString none;
    return map_ ? *map_ : none;
}

std::string& AttributeMap::operator[](const std::string& name) {
    if (!map_) {
        map_ = std::make_unique<MapString>();
    }
    return (*map_)[name];
}

Element::Element() = default;

Element::~Element() = default;

Element::Element(const Element& other)
    : attributes_(other.attributes_), name_(other.name_), encoding_(EncodingCopy(other.encoding_)) {}

Element& Element::operator=(const Element& other) {
    if (this != &other) {
        auto encoding = EncodingCopy(other.encoding_);
        attributes_ = other.attributes_;
        name_ = other.name_;
        encoding_ = std::move(encoding);
    }
    return *this;
}

void Element::Clear() { attributes_.clear(); }

std::string Element::GetEncoding() const { return encoding_ ? *encoding_ : std::string(kDefaultEncoding); }

void Element::SetEncoding(const std::string& encoding) {
    // The match is exact: "utf-8" in lower case is stored as a string of its own and returned as
    // given.
    if (encoding == kDefaultEncoding) {
        encoding_.reset();
    } else {
        encoding_ = std::make_unique<std::string>(encoding);
    }
}

void Element::SetAttribute(const std::string& name, const std::string& value) { attributes_[name] = value; }

void Element::SetAttributes(const MapString& attributes) {
    for (const auto& [name, value] : attributes) {
        attributes_[name] = value;
    }
}

MapString Element::GetAttributes() const { return attributes_.Get(); }

// Goes through operator[], so asking for an absent name makes HasAttributes true afterwards. To
// look without changing the element, search Attributes().
std::string Element::GetAttribute(const std::string& name) { return attributes_[name]; }

std::string Element::GetName() const { return name_; }

void Element::SetName(const std::string& name) { name_ = name; }

}  // namespace ebank
