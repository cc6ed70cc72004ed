#include "ebank/element.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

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
    if (header != nullptr && !header->kept) {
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
    if (header != nullptr && !header->kept && header->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete header;
    }
}

namespace {

// The headers kept for the process's life, made on first use and never
// freed, so that elements in static objects may outlive every other static.
// Bounded: a text of ever new tag names ends up with headers of their own.
struct KeptHeaders {
    std::mutex lock;
    std::unordered_map<std::string, void*> byName;
    // Set once no more are made, so that a name not kept takes no lock.
    std::atomic<bool> full{false};
};

constexpr std::size_t kMaxKeptHeaders = 4096;
constexpr std::size_t kMaxKeptNameLength = 64;

KeptHeaders& Kept() {
    static KeptHeaders* const kept = new KeptHeaders();
    return *kept;
}

}  // namespace

Element::Header* Element::KeptHeader(const std::string& name, const void* key) {
    if (name.empty() || name.size() > kMaxKeptNameLength) {
        return nullptr;
    }
    // Each thread remembers the kept headers it found, so that threads
    // reading at once do not queue on the table's lock. Plain pointers: the
    // thread's memory needs no freeing when the thread or the module ends.
    thread_local std::array<Header*, 128> recent{};
    const std::size_t hash = key != nullptr ? std::hash<const void*>()(key) >> 4 : std::hash<std::string>()(name);
    Header*& remembered = recent[hash % recent.size()];
    if (remembered != nullptr && remembered->name == name) {
        return remembered;
    }
    KeptHeaders& kept = Kept();
    if (kept.full.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (const auto it = kept.byName.find(name); it != kept.byName.end()) {
        remembered = static_cast<Header*>(it->second);
        return remembered;
    }
    if (kept.byName.size() >= kMaxKeptHeaders) {
        kept.full.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    auto header = std::make_unique<Header>();
    header->name = name;
    header->kept = true;
    kept.byName.emplace(name, header.get());
    remembered = header.release();
    return remembered;
}

Element::Header* Element::NamedHeader(const std::string& name) {
    auto header = std::make_unique<Header>();
    header->name = name;
    return header.release();
}

void Element::AdoptHeader(Header* header) noexcept {
    if (header_ != header) {
        Header* taken = Acquire(header);
        Release(header_);
        header_ = taken;
    }
}

void Element::ShareHeader(const Element& other) noexcept { AdoptHeader(other.header_); }

Element::Header& Element::Own() {
    if (header_ == nullptr) {
        header_ = new Header();
    } else if (header_->kept || header_->references.load(std::memory_order_acquire) != 1) {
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
        if (header_->name.empty() && !header_->encoding) {
            Release(header_);
            header_ = nullptr;
        } else {
            Own().attributes.clear();
        }
    }
}

void Element::ClearName() {
    if (!Name().empty()) {
        if (IsPlainBesidesName()) {
            Release(header_);
            header_ = nullptr;
        } else {
            Own().name.clear();
        }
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
