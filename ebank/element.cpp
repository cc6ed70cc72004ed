#include "ebank/element.h"

namespace ebank {

Element::Element() : encoding_("UTF-8") {}

Element::~Element() = default;

void Element::Clear() { attributes_.clear(); }

std::string Element::GetEncoding() const { return encoding_; }

void Element::SetEncoding(const std::string& encoding) { encoding_ = encoding; }

void Element::SetAttribute(const std::string& name, const std::string& value) { attributes_[name] = value; }

void Element::SetAttributes(const MapString& attributes) {
    for (const auto& [name, value] : attributes) {
        attributes_[name] = value;
    }
}

MapString Element::GetAttributes() const { return attributes_; }

std::string Element::GetAttribute(const std::string& name) { return attributes_[name]; }

std::string Element::GetName() const { return name_; }

void Element::SetName(const std::string& name) { name_ = name; }

}  // namespace ebank
