#pragma once
// The leaf element: a named text value.

#include <string>

#include "ebank/element.h"

namespace ebank {

class Field : public Element {
public:
    Field();
    Field(const std::string& name, const std::string& value);
    // Reads the text as a single field; raises ET10044 when it cannot.
    explicit Field(const std::string& xmlText);
    Field(const Field&) = default;
    Field(Field&&) = default;
    Field& operator=(const Field&) = default;
    Field& operator=(Field&&) = default;

    std::string& GetValue() { return value_; }
    const std::string& GetValue() const { return value_; }
    void SetValue(const std::string& value);

    // Empties the attributes, the name and the value; the encoding stays.
    void Clear() override;
    // Raises ET10045 when the field cannot be written.
    std::string ToString() const override;

    // Fields compare by tag name only.
    bool operator==(const Field& other) const;
    bool operator!=(const Field& other) const;

private:
    std::string value_;
};

}  // namespace ebank
