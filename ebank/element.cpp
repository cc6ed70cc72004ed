#include "ebank/element.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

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

// The headers are kept in the library's own static storage, with names short
// enough to live inside them, and are never destroyed: nothing of them is on
// the heap, so nothing is lost when a module holding this library unloads,
// and elements in static objects may outlive every other static.
constexpr std::size_t kMaxKeptHeaders = 4096;
constexpr std::size_t kKeptSlots = 8192;  // a power of two, twice the headers

}  // namespace

Element::Header* Element::KeptHeader(const std::string& name, const void* key) {
    // Each thread remembers the kept headers it found, so that threads
    // reading at once do not queue on the table's lock. Plain pointers: the
    // thread's memory needs no freeing when the thread or the module ends.
    // A prime number of them: a parser's names lie side by side, a few bytes apart.
    thread_local std::array<Header*, 127> recent{};
    const std::size_t hash =
        key != nullptr ? static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(key)) : std::hash<std::string>()(name);
    Header*& remembered = recent[hash % recent.size()];
    if (remembered != nullptr && remembered->name == name) {
        return remembered;
    }

    struct Table {
        std::mutex lock;
        // Set once no more are made, so that a name not kept takes no lock.
        std::atomic<bool> full{false};
        std::size_t count = 0;
        // 1 + the index of a header in storage; 0 for a free slot.
        std::array<std::uint16_t, kKeptSlots> slots{};
        alignas(Header) unsigned char storage[kMaxKeptHeaders][sizeof(Header)];
    };
    // Never destroyed: no destructor to run at exit or unload.
    static_assert(std::is_trivially_destructible_v<Table>);
    static Table table;

    if (name.empty() || table.full.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> hold(table.lock);
    const std::size_t nameHash = std::hash<std::string>()(name);
    for (std::size_t probe = 0; probe < kKeptSlots; ++probe) {
        std::uint16_t& slot = table.slots[(nameHash + probe) % kKeptSlots];
        if (slot != 0) {
            Header* header = std::launder(reinterpret_cast<Header*>(table.storage[slot - 1]));
            if (header->name == name) {
                remembered = header;
                return header;
            }
            continue;
        }
        if (table.count == kMaxKeptHeaders) {
            table.full.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        void* place = table.storage[table.count];
        auto* header = new (place) Header();
        header->kept = true;
        header->name = name;
        const auto* at = reinterpret_cast<const unsigned char*>(header->name.data());
        if (at < static_cast<unsigned char*>(place) || at >= static_cast<unsigned char*>(place) + sizeof(Header)) {
            header->~Header();  // a name too long to live inside its header
            return nullptr;
        }
        slot = static_cast<std::uint16_t>(++table.count);
        remembered = header;
        return header;
    }
    return nullptr;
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
