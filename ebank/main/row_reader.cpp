// The main program's reader of a single row.

#include "ebank/document_text.h"
#include "ebank/row.h"
#include "ebank/sax_parser.h"
#include "ebank/xml_reader.h"

namespace ebank {

namespace {

// Level 1 is the row and level 2 its fields. The base class clears the target when the document
// starts and counts the levels.
class RowSAXHandler : public LevelSAXHandler {
public:
    explicit RowSAXHandler(Row& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        Element* prepared[] = {&target_, &currentField_};
        // Must come before the array access, which has entries for levels 1 and 2 only; false
        // makes the parse fail.
        if (level > 2) {
            return false;
        }
        Prepare(*prepared[level - 1], name, attributes);
        return true;
    }

    bool Close(int level, const std::string&) override {
        if (level == 2) {
            // The base class has already moved the element's text into currentField_, so the field
            // is complete here. A repeated name replaces the earlier field.
            target_.SetField(currentField_);
        }
        return true;
    }

private:
    Row& target_;
};

}  // namespace

bool ParseRowXml(const std::string& text, Row& target) {
    RowSAXHandler handler(target);
    return ParseXml(text, handler);
}

Row::Row(const std::string& xmlText) { ReadOrRaise(xmlText, *this, ParseRowXml, "ET10057"); }

}  // namespace ebank
