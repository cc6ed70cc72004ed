/*
 * Turns parse events into document objects, with one handler class for each kind of document. Each
 * Parse function builds a handler around its target and hands it to ParseXml. Open then decides by
 * nesting level, and in some handlers by name, which object an element fills, and Close stores the
 * finished object in its parent. Since children close before their parents, a row has its fields
 * before it is added, and a section or list has its rows.
 */
#include "ebank/xml_reader.h"

#include <optional>
#include <utility>
#include <vector>

#include "ebank/sax_parser.h"

namespace ebank {

namespace {

// Keeps a stack of what each open element became, because the level alone does not tell a field
// from a row or a list. For a root, list, row and field nested in turn, the stack reads Root,
// List, ListRow, Field.
class EBStreamSAXHandler : public LevelSAXHandler {
public:
    explicit EBStreamSAXHandler(EBStream& target) : LevelSAXHandler(&target), target_(target) {}

    bool startDocument() override {
        // Kinds left by a parse that ended early would give the next root a false parent.
        open_.clear();
        return LevelSAXHandler::startDocument();
    }

protected:
    // What an open element became. Nothing that reads may be lost or
    // misplaced: a shape that has no place in the message is refused.
    enum class Kind { Root, List, TopRow, ListRow, Field };

    bool Open(int level, const std::string& name, const MapString& attributes) override {
        // The innermost open element. The Root used for an empty stack has no effect, as level 1
        // is decided first.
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
        // emplace discards the previous object, which was moved from when it closed, and builds a
        // new one.
        case Kind::List: Prepare(list_.emplace(), name, attributes); break;
        case Kind::TopRow:
        // Both kinds of row can share row_, since no row is opened while another is still open.
        case Kind::ListRow: Prepare(row_.emplace(), name, attributes); break;
        case Kind::Field: Prepare(currentField_, name, attributes); break;
        }
        // Pushed only once the element is accepted, so Close finds one entry for each element
        // opened.
        open_.push_back(kind);
        return true;
    }

    bool Close(int, const std::string&) override {
        const Kind kind = open_.back();
        open_.pop_back();
        // Read after the pop, so back() is now the parent of the closing element.
        const Kind parent = open_.empty() ? Kind::Root : open_.back();
        switch (kind) {
        case Kind::Root: break;
        case Kind::List: target_.AddList(std::move(*list_)); break;
        case Kind::TopRow: target_.AddRow(std::move(*row_)); break;
        case Kind::ListRow: list_->AddRow(std::move(*row_)); break;
        case Kind::Field:
            // A field directly under the root belongs to the message itself; otherwise its parent
            // is a row, held in row_ for both kinds.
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
    // Each row and list starts as a fresh object and is moved where it belongs.
    std::optional<Row> row_;
    std::optional<List> list_;
    std::vector<Kind> open_;
};

// The target is not cleared: the root's attributes are merged into it.
class FieldSAXHandler : public LevelSAXHandler {
public:
    explicit FieldSAXHandler(Field& target) : LevelSAXHandler(nullptr), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        // A field document is its root element alone, so a child element ends the parse.
        if (level != 1) {
            return false;
        }
        target_.SetAttributes(attributes);
        target_.SetName(name);
        return true;
    }

    bool Close(int, const std::string&) override {
        // The root's text arrives through currentField_, which serves here only as a carrier; the
        // name and attributes went straight to the target.
        target_.SetValue(currentField_.GetValue());
        return true;
    }

private:
    Field& target_;
};

// Goes by level alone: whatever their names, elements at level 2 become rows and those at level 3
// become their fields.
class ListSAXHandler : public LevelSAXHandler {
public:
    explicit ListSAXHandler(List& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if (level == 1) {
            Prepare(target_, name, attributes);
        } else if (level == 2) {
            Prepare(row_.emplace(), name, attributes);
        } else if (level == 3) {
            Prepare(currentField_, name, attributes);
        } else {
            // A field has no child elements, so a fourth level is refused.
            return false;
        }
        return true;
    }

    // Level 1 needs no step here, because the root was prepared in the target itself.
    bool Close(int level, const std::string&) override {
        if (level == 2) {
            target_.AddRow(std::move(*row_));
        } else if (level == 3) {
            row_->SetField(TakeField());
        }
        return true;
    }

private:
    List& target_;
    std::optional<Row> row_;
};

// Fills a section with fields directly, without rows. The names of the root and the sections are
// checked, while a field may have any name.
class IniSAXHandler : public LevelSAXHandler {
public:
    explicit IniSAXHandler(Ini& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if ((level == 1 && name != "ini") || (level == 2 && name != "section") || level > 3) {
            return false;
        }
        Element* prepared[] = {&target_, &currentSection_, &currentField_};
        // The check above keeps level between 1 and 3, so the index stays inside the array; a new
        // level needs both an entry here and a new limit there.
        Prepare(*prepared[level - 1], name, attributes);
        return true;
    }

    bool Close(int level, const std::string&) override {
        if (level == 2) {
            // The working section is not moved from; it stays in place and is cleared by Prepare
            // when the next section opens.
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

// Like IniSAXHandler with a row level between section and field, so fields sit at level 4 and only
// their names are free.
class IniplusSAXHandler : public LevelSAXHandler {
public:
    explicit IniplusSAXHandler(Iniplus& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if ((level == 1 && name != "iniplus") || (level == 2 && name != "section") || (level == 3 && name != "row") ||
            level > 4) {
            return false;
        }
        Element* prepared[] = {&target_, &currentSection_, &currentRow_, &currentField_};
        Prepare(*prepared[level - 1], name, attributes);
        return true;
    }

    bool Close(int level, const std::string&) override {
        if (level == 2) {
            target_.AddSection(currentSection_);
        } else if (level == 3) {
            // The row goes into the section still open around it, and that section is added to the
            // target when it closes in turn.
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

// The handler lives for this one parse, so its stack and working objects start out empty.
bool ParseEBStreamXml(const std::string& text, EBStream& target) {
    EBStreamSAXHandler handler(target);
    return ParseXml(text, handler);
}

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
