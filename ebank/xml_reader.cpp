/*
 * Turns XML text into message, field, list and ini objects. The parse functions at the end build a
 * handler around the caller's target and run the text through it. The level handler calls Open as
 * an element starts and Close as it ends, so children are stored in their row, list or section
 * before that parent is stored in turn. Results go straight into the target during the parse, so a
 * failed parse can leave it partly filled. A bank reply gets a strict reading first and a tolerant
 * one only if that fails.
 */
#include "ebank/xml_reader.h"

#include <optional>
#include <utility>
#include <vector>

#include "ebank/sax_parser.h"

namespace ebank {

namespace {

// Leaves out every attribute with a namespace prefix, which a reply could
// not be written back with, and notes each one.
class PrefixedAttributeDropper {
public:
    explicit PrefixedAttributeDropper(std::vector<std::string>* dropped) : dropped_(dropped) {}

    bool Take(const std::string& element, const std::string& attribute) {
        // Without a list to note it in, a prefixed attribute is kept, so nothing disappears
        // unreported.
        if (dropped_ == nullptr) {
            return true;
        }
        dropped_->push_back("attribute " + attribute + " of <" + element + ">: its namespace is not kept");
        return false;
    }
    std::vector<std::string>* Notes() const { return dropped_; }

private:
    std::vector<std::string>* dropped_;
};

// The rows of a list have the same fields, so a new row is given room for
// as many as the last one had, up to a bound that a text's one wide row
// cannot make every later row pay for.
class FieldsPerRow {
public:
    std::size_t Expected() const { return expected_; }
    // A row of 12 fields makes the next row reserve 12, one of 500 makes it reserve 64. Before the
    // first row the figure is 0.
    void Saw(const Row& row) { expected_ = row.FieldCount() < kMost ? row.FieldCount() : kMost; }

private:
    static constexpr std::size_t kMost = 64;
    std::size_t expected_ = 0;
};

// The strict reading. open_ holds the kind of each element now open, root first: Open looks at its
// last entry to judge whether a child fits, and Close looks there to learn where the finished
// object belongs.
class EBStreamSAXHandler : public LevelSAXHandler {
public:
    // With `dropped`, prefixed attributes are left out and noted there.
    explicit EBStreamSAXHandler(EBStream& target, std::vector<std::string>* dropped = nullptr)
        : LevelSAXHandler(&target), target_(target), dropper_(dropped) {}

    // A parse that ended in a refusal leaves its open elements on the stack, and they would pass
    // for parents in the next text.
    bool startDocument() override {
        open_.clear();
        return LevelSAXHandler::startDocument();
    }
    bool TakePrefixedAttribute(const std::string& element, const std::string& attribute) override {
        return dropper_.Take(element, attribute);
    }

protected:
    // What an open element became. Nothing that reads may be lost or
    // misplaced: a shape that has no place in the message is refused.
    enum class Kind { Root, List, TopRow, ListRow, Field };

    // The order of the tests matters. In a list with a row with a field, levels 1 to 4 become
    // Root, List, ListRow and Field. Level 1 is settled before any name is looked at, so the root
    // may have any name, even "list" or "row".
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        const Kind parent = open_.empty() ? Kind::Root : open_.back();
        Kind kind = Kind::Field;
        if (level == 1) {
            kind = Kind::Root;
        } else if (parent == Kind::Field) {
            return false;  // a field holds text only
        } else if (level == 2 && name == "list") {
            kind = Kind::List;
        } else if (level == 2 && name == "row") {
            kind = Kind::TopRow;
        } else if (parent == Kind::List) {
            if (name != "row") {
                return false;  // a list holds rows only
            }
            kind = Kind::ListRow;
        } else if (parent == Kind::TopRow && name == "row") {
            return false;  // rows do not nest
        } else if (level > 4) {
            return false;
        }

        switch (kind) {
        case Kind::Root: Prepare(target_, name, attributes); break;
        // emplace also replaces the object that the previous Close moved from, so nothing of the
        // last list or row carries over.
        case Kind::List: Prepare(list_.emplace(), name, attributes); break;
        case Kind::TopRow:
        case Kind::ListRow:
            Prepare(row_.emplace(), name, attributes);
            row_->ReserveFields(fieldsPerRow_.Expected());
            break;
        case Kind::Field: Prepare(currentField_, name, attributes); break;
        }
        open_.push_back(kind);
        return true;
    }

    bool Close(int, const std::string&) override {
        // Relies on the matching Open having pushed an entry. Once that is popped, the last entry
        // is the parent.
        const Kind kind = open_.back();
        open_.pop_back();
        const Kind parent = open_.empty() ? Kind::Root : open_.back();
        switch (kind) {
        case Kind::Root: break;
        case Kind::List: target_.AddList(std::move(*list_)); break;
        case Kind::TopRow:
            // The fields are counted before the move, which takes them out of the row.
            fieldsPerRow_.Saw(*row_);
            target_.AddRow(std::move(*row_));
            break;
        case Kind::ListRow:
            fieldsPerRow_.Saw(*row_);
            list_->AddRow(std::move(*row_));
            break;
        case Kind::Field:
            // Open refuses fields inside a list or another field, so a parent other than the root
            // is a row and row_ holds a value here.
            if (parent == Kind::Root) {
                target_.AddField(TakeField());
            } else {
                row_->SetField(TakeField());
            }
            break;
        }
        return true;
    }

private:
    EBStream& target_;
    PrefixedAttributeDropper dropper_;
    // Each row and list starts as a fresh object and is moved where it belongs.
    std::optional<Row> row_;
    std::optional<List> list_;
    std::vector<Kind> open_;
    FieldsPerRow fieldsPerRow_;
};

// The tolerant reading of a message, for replies of the bank: one working
// row, list and field, each reused for every element it is prepared
// for, and stored as a copy. A shape with no place in a message is not
// refused: it lands where that reading puts it, so a part of it is lost, and
// each such element is noted.
class TolerantEBStreamSAXHandler : public LevelSAXHandler {
public:
    // The list is a reference here, so the dropper's pointer is never null and Note can use it
    // unchecked.
    TolerantEBStreamSAXHandler(EBStream& target, std::vector<std::string>& dropped)
        : LevelSAXHandler(&target), target_(target), dropper_(&dropped) {}

    bool startDocument() override {
        path_.clear();
        return LevelSAXHandler::startDocument();
    }
    bool TakePrefixedAttribute(const std::string& element, const std::string& attribute) override {
        return dropper_.Take(element, attribute);
    }

protected:
    enum class Kind { Root, List, Row, Field };

    // Only depth is refused. Take a top row with field a, then an inner row with field b.
    // Preparing the inner row clears row_, which drops a; the inner row's end puts it in list_,
    // and the outer row's end stores row_ in the message, now holding b alone. The inner row is
    // noted because its parent is a row.
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if (level > 4) {
            return false;
        }
        const Kind parent = path_.empty() ? Kind::Root : path_.back().kind;
        Kind kind = Kind::Field;
        if (level == 1) {
            kind = Kind::Root;
            Prepare(target_, name, attributes);
        } else if (level == 2 && name == "list") {
            kind = Kind::List;
            Prepare(list_, name, attributes);
        } else if (level <= 3 && name == "row") {
            kind = Kind::Row;
            Prepare(row_, name, attributes);
        } else {
            Prepare(currentField_, name, attributes);
        }
        // An element is in place directly under the root, as a row in a list or as a field in a
        // row. The root itself passes too, since an empty path counts as Root. A field in a list
        // or anything inside a field is noted.
        const bool placed = parent == Kind::Root || (parent == Kind::List && kind == Kind::Row) ||
                            (parent == Kind::Row && kind == Kind::Field);
        // Pushed before the note is written, so that the path in the note ends with the misplaced
        // element itself.
        path_.push_back({kind, name});
        if (!placed) {
            Note();
        }
        return true;
    }

    // Repeats the choice Open made from level and name, not from the parent, so the two must
    // change together. The working objects are passed without a move because they are reused.
    bool Close(int level, const std::string& name) override {
        path_.pop_back();
        if (level == 2 && name == "list") {
            target_.AddList(list_);
        } else if (level == 2 && name == "row") {
            target_.AddRow(row_);
        } else if (level == 2) {
            target_.AddField(currentField_);
        } else if (level == 3 && name == "row") {
            list_.AddRow(row_);
        } else if (level >= 3) {
            // Also reached by a level 3 field whose parent is a list or a field. It then goes into
            // row_ with no row open, and the next row's Prepare clears it away.
            row_.SetField(currentField_);
        }
        return true;
    }

private:
    struct OpenElement {
        Kind kind;
        std::string name;
    };

    // Spells out the path from the root to the element just opened. These notes share one list
    // with those on dropped attributes, in the order they arise.
    void Note() {
        std::string where;
        for (const OpenElement& open : path_) {
            where += (where.empty() ? "<" : " > <") + open.name + ">";
        }
        dropper_.Notes()->push_back(where + ": no place in a message; read with reused working objects, a part is lost");
    }

    EBStream& target_;
    PrefixedAttributeDropper dropper_;
    Row row_;
    List list_;
    std::vector<OpenElement> path_;
};

// The target is not cleared: the root's attributes are merged into it.
class FieldSAXHandler : public LevelSAXHandler {
public:
    explicit FieldSAXHandler(Field& target) : LevelSAXHandler(nullptr), target_(target) {}

protected:
    // A field has no child elements, so a second level ends the parse. By then the root's name and
    // attributes are already in the target.
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if (level != 1) {
            return false;
        }
        // Set directly and not through Prepare, which would clear the target first.
        target_.SetAttributes(attributes);
        target_.SetName(name);
        return true;
    }

    bool Close(int, const std::string&) override {
        // currentField_ serves only to receive the text; it is never prepared, and just its value
        // is taken over.
        target_.SetValue(currentField_.GetValue());
        return true;
    }

private:
    Field& target_;
};

// Goes by depth alone: the root is the list, level 2 its rows and level 3 their fields, whatever
// the elements are called.
class ListSAXHandler : public LevelSAXHandler {
public:
    explicit ListSAXHandler(List& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if (level == 1) {
            Prepare(target_, name, attributes);
        } else if (level == 2) {
            Prepare(row_.emplace(), name, attributes);
            row_->ReserveFields(fieldsPerRow_.Expected());
        } else if (level == 3) {
            Prepare(currentField_, name, attributes);
        } else {
            return false;
        }
        return true;
    }

    // The root needs no step at its end, since it was read into the target itself.
    bool Close(int level, const std::string&) override {
        if (level == 2) {
            fieldsPerRow_.Saw(*row_);
            target_.AddRow(std::move(*row_));
        } else if (level == 3) {
            row_->SetField(TakeField());
        }
        return true;
    }

private:
    List& target_;
    std::optional<Row> row_;
    FieldsPerRow fieldsPerRow_;
};

// The root must be "ini" and its children "section"; the fields at level 3 may have any name. One
// section and one field object are reused, and Prepare clears each for its next element.
class IniSAXHandler : public LevelSAXHandler {
public:
    explicit IniSAXHandler(Ini& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        // Also keeps the index below within the array, as only levels 1 to 3 get past it.
        if ((level == 1 && name != "ini") || (level == 2 && name != "section") || level > 3) {
            return false;
        }
        // Ordered by level: level 2, for instance, takes index 1, the current section.
        Element* prepared[] = {&target_, &currentSection_, &currentField_};
        Prepare(*prepared[level - 1], name, attributes);
        return true;
    }

    bool Close(int level, const std::string&) override {
        if (level == 2) {
            target_.AddSection(currentSection_);
        } else if (level == 3) {
            currentSection_.SetField(currentField_);
        }
        return true;
    }

private:
    Ini& target_;
    IniSection currentSection_;
};

// Like the ini reading with a row level between section and field, so fields sit at level 4 and
// reach the target by way of currentRow_ and currentSection_.
class IniplusSAXHandler : public LevelSAXHandler {
public:
    explicit IniplusSAXHandler(Iniplus& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if ((level == 1 && name != "iniplus") || (level == 2 && name != "section") || (level == 3 && name != "row") ||
            level > 4) {
            return false;
        }
        // Must stay in step with the level limit above: level 4 takes index 3, the current field.
        Element* prepared[] = {&target_, &currentSection_, &currentRow_, &currentField_};
        Prepare(*prepared[level - 1], name, attributes);
        return true;
    }

    bool Close(int level, const std::string&) override {
        if (level == 2) {
            target_.AddSection(currentSection_);
        } else if (level == 3) {
            currentSection_.AddRow(currentRow_);
        } else if (level == 4) {
            currentRow_.SetField(currentField_);
        }
        return true;
    }

private:
    Iniplus& target_;
    Row currentRow_;
    IniplusSection currentSection_;
};

}  // namespace

// Gives the handler no list, so prefixed attributes stay in the message, and a misplaced element
// fails the whole text.
bool ParseEBStreamXml(const std::string& text, EBStream& target) {
    EBStreamSAXHandler handler(target);
    return ParseXml(text, handler);
}

// True with an empty list means that nothing was left out or misplaced; true with notes means that
// the message differs from the text in the ways listed.
bool ParseBankReplyXml(const std::string& text, EBStream& target, std::vector<std::string>& dropped) {
    dropped.clear();
    EBStreamSAXHandler handler(target, &dropped);
    if (ParseXml(text, handler)) {
        return true;
    }
    // The second pass meets the same prefixed attributes again, so notes kept from the first would
    // appear twice. The target needs no such step, as the tolerant handler has it cleared before
    // the root.
    dropped.clear();
    TolerantEBStreamSAXHandler tolerant(target, dropped);
    if (ParseXml(text, tolerant)) {
        return true;
    }
    // Notes describe a message that was read, so a failure returns none.
    dropped.clear();
    return false;
}

// Unlike the other readers, this one adds to what the field already holds, so attributes set
// earlier can remain.
bool ParseFieldXml(const std::string& text, Field& target) {
    FieldSAXHandler handler(target);
    return ParseXml(text, handler);
}

bool ParseListXml(const std::string& text, List& target) {
    ListSAXHandler handler(target);
    return ParseXml(text, handler);
}

bool ParseIniXml(const std::string& text, Ini& target) {
    IniSAXHandler handler(target);
    return ParseXml(text, handler);
}

bool ParseIniplusXml(const std::string& text, Iniplus& target) {
    IniplusSAXHandler handler(target);
    return ParseXml(text, handler);
}

}  // namespace ebank
