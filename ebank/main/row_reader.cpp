// The main program's reader of a single row.

#include "ebank/exception.h"
#include "ebank/row.h"
#include "ebank/sax_parser.h"
#include "ebank/xml_format.h"
#include "ebank/xml_reader.h"

namespace ebank {

namespace {

class RowSAXHandler : public SAXContentHandlerImpl {
public:
    explicit RowSAXHandler(Row& target) : target_(target) {}

    bool startDocument() override {
        target_.Clear();
        level_ = 0;
        return true;
    }

    bool startElement(const std::string& name, const MapString& attributes) override {
        SAXContentHandlerImpl::startElement(name, attributes);
        switch (++level_) {
        case 1:
            Prepare(target_, name, attributes);
            return true;
        case 2:
            Prepare(currentField_, name, attributes);
            return true;
        default:
            return false;
        }
    }

    bool endElement(const std::string& name) override {
        SAXContentHandlerImpl::endElement(name);
        switch (level_--) {
        case 1:
            return true;
        case 2:
            target_.SetField(currentField_);
            return true;
        default:
            return false;
        }
    }

private:
    Row& target_;
    int level_ = 0;
};

}  // namespace

bool ParseRowXml(const std::string& text, Row& target) {
    RowSAXHandler handler(target);
    std::string errorText;  // the callers see only the flag
    return SaxParseText(text, handler, errorText);
}

Row::Row(const std::string& xmlText) {
    if (!ParseRowXml(xmlText, *this)) {
        throw TException("ET10057");
    }
    encoding_ = XmlDeclaredEncoding(xmlText);
}

}  // namespace ebank
