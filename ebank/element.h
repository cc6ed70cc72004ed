#pragma once
// The base of every node of the system's XML documents: tag name,
// attributes, and the encoding a written document declares.

#include <atomic>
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
    const MapString& Attributes() const { return header_ != nullptr ? header_->attributes.Get() : NoAttributes(); }
    bool HasAttributes() const { return header_ != nullptr && !header_->attributes.empty(); }
    // The attribute's value; an absent name is first inserted with "".
    std::string GetAttribute(const std::string& name);

    std::string GetName() const { return Name(); }
    // The name without a copy, valid while the element is unchanged.
    const std::string& Name() const { return header_ != nullptr ? header_->name : NoName(); }
    void SetName(const std::string& name);

protected:
    Element(const Element& other) noexcept;
    Element(Element&& other) noexcept : header_(other.header_) { other.header_ = nullptr; }
    Element& operator=(const Element& other) noexcept;
    Element& operator=(Element&& other) noexcept {
        // In line: a row's fields move along one another as names come in.
        if (this != &other) {
            if (header_ != nullptr) {
                Release(header_);
            }
            header_ = other.header_;
            other.header_ = nullptr;
        }
        return *this;
    }

    // The other element's attributes replace these; name and encoding stay.
    void CopyAttributes(const Element& other);
    void MoveAttributes(Element&& other);
    // Empties the name; attributes and encoding stay.
    void ClearName();
    // Whether name, attributes and encoding are the same object as the other's.
    bool SharesHeader(const Element& other) const { return header_ == other.header_; }
    // Takes the other's name, attributes and encoding; where the other has
    // them shared, nothing is copied.
    void ShareHeader(const Element& other) noexcept;

    // No attributes and the encoding "UTF-8".
    bool IsPlainBesidesName() const;

    // A new element of that name, without attributes, in "UTF-8". Its header
    // is one the process keeps for that name, shared without counting, as long
    // as the kept names are few and short; otherwise one of its own.
    template <typename Named>
    static Named KeptNamed(const std::string& name) {
        Named element;
        element.ClearName();
        if (Header* kept = KeptHeader(name)) {
            element.header_ = kept;
        } else {
            element.SetName(name);
        }
        return element;
    }

private:
    // A reader shares the headers of the elements it makes.
    friend class SAXContentHandlerImpl;

    // Name, attributes and encoding together, shared by copies of an element
    // and by the elements a read gives the same tag, and copied only when one
    // of them changes: the many fields of a document cost one pointer each
    // for all three. Null for an empty name, no attributes and "UTF-8".
    struct Header {
        Header() = default;
        Header(const Header& other);

        // Copies in other threads may let go of theirs at any time.
        std::atomic<long> references{1};
        // Kept for the process's life and never changed: not counted.
        bool kept = false;
        std::string name;
        AttributeMap attributes;
        // Null for "UTF-8".
        std::unique_ptr<std::string> encoding;
    };

    static void Release(Header* header) noexcept;
    // The process's kept header of that name, or null when it keeps none.
    // A key the caller has for the name, when it has one, finds it faster.
    static Header* KeptHeader(const std::string& name, const void* key = nullptr);
    // A new counted header of that name, counted once for the caller.
    static Header* NamedHeader(const std::string& name);
    // Takes a share of that header in place of its own.
    void AdoptHeader(Header* header) noexcept;
    static const std::string& NoName();
    static const MapString& NoAttributes();
    Header& Own();
    // Drops the header when it says no more than a null one would.
    void DropIfPlain();

    Header* header_ = nullptr;
};

}  // namespace ebank
