#include "ebank/element.h"

#include <atomic>

namespace ebank {

namespace {

const char kDefaultEncoding[] = "UTF-8";

std::unique_ptr<std::string> EncodingCopy(const std::unique_ptr<std::string>& encoding) {
    return encoding ? std::make_unique<std::string>(*encoding) : nullptr;
}

}  // namespace

AttributeMap::AttributeMap(const AttributeMap& other)
    : map_(other.empty() ? nullptr : std::make_unique<MapString>(*other.map_)) {}

AttributeMap& AttributeMap::operator=(const AttributeMap& other) {
    if (this != &other) {
        AttributeMap copy(other);
        map_ = std::move(copy.map_);
    }
    return *this;
}

AttributeMap::~AttributeMap() = default;

const MapString& AttributeMap::Get() const {
    static const MapString none;
    return map_ ? *map_ : none;
}

std::string& AttributeMap::operator[](const std::string& name) {
    if (!map_) {
        map_ = std::make_unique<MapString>();
    }
    return (*map_)[name];
}

Element::Header::Header(const Header& other)
    : name(other.name), attributes(other.attributes), encoding(EncodingCopy(other.encoding)) {}

const std::string& Element::NoName() {
    static const std::string none;
    return none;
}

const MapString& Element::NoAttributes() {
    static const AttributeMap none;
    return none.Get();
}

namespace {

template <typename HeaderType>
HeaderType* Acquire(HeaderType* header) noexcept {
    if (header != nullptr) {
        header->references.fetch_add(1, std::memory_order_relaxed);
    }
    return header;
}

}  // namespace

Element::Element() = default;

Element::~Element() { Release(header_); }

Element::Element(const Element& other) noexcept : header_(Acquire(other.header_)) {}

Element& Element::operator=(const Element& other) noexcept {
    ShareHeader(other);
    return *this;
}

void Element::Release(Header* header) noexcept {
    if (header != nullptr && header->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete header;
    }
}

void Element::ShareHeader(const Element& other) noexcept {
    if (header_ != other.header_) {
        Header* taken = Acquire(other.header_);
        Release(header_);
        header_ = taken;
    }
}

Element::Header& Element::Own() {
    if (header_ == nullptr) {
        header_ = new Header();
    } else if (header_->references.load(std::memory_order_acquire) != 1) {
        Header* copy = new Header(*header_);
        Release(header_);
        header_ = copy;
    }
    return *header_;
}

void Element::DropIfPlain() {
    if (header_ != nullptr && header_->name.empty() && header_->attributes.empty() && !header_->encoding) {
        Release(header_);
        header_ = nullptr;
    }
}

void Element::Clear() {
    if (HasAttributes()) {
        Own().attributes.clear();
        DropIfPlain();
    }
}

void Element::ClearName() {
    if (!Name().empty()) {
        Own().name.clear();
        DropIfPlain();
    }
}

void Element::CopyAttributes(const Element& other) {
    if (HasAttributes() || other.HasAttributes()) {
        AttributeMap copy(other.header_ != nullptr ? other.header_->attributes : AttributeMap());
        Own().attributes = std::move(copy);
        DropIfPlain();
    }
}

void Element::MoveAttributes(Element&& other) {
    if (this != &other) {
        CopyAttributes(other);
        other.Element::Clear();
    }
}

std::string Element::GetEncoding() const {
    return header_ != nullptr && header_->encoding ? *header_->encoding : std::string(kDefaultEncoding);
}

void Element::SetEncoding(const std::string& encoding) {
    if (encoding == kDefaultEncoding) {
        if (header_ != nullptr && header_->encoding) {
            Own().encoding.reset();
            DropIfPlain();
        }
    } else {
        auto kept = std::make_unique<std::string>(encoding);
        Own().encoding = std::move(kept);
    }
}

void Element::SetAttribute(const std::string& name, const std::string& value) { Own().attributes[name] = value; }

void Element::SetAttributes(const MapString& attributes) {
    if (attributes.empty()) {
        return;
    }
    Header& header = Own();
    for (const auto& [name, value] : attributes) {
        header.attributes[name] = value;
    }
}

MapString Element::GetAttributes() const { return Attributes(); }

bool Element::IsPlainBesidesName() const {
    return header_ == nullptr || (header_->attributes.empty() && !header_->encoding);
}

std::string Element::GetAttribute(const std::string& name) { return Own().attributes[name]; }

void Element::SetName(const std::string& name) {
    if (name != Name()) {
        Own().name = name;
        DropIfPlain();
    }
}

}  // namespace ebank
