#include "ebank/xml_reader.h"

#include <vector>

#include "ebank/sax_parser.h"

namespace ebank {

namespace {

// Levels count from 1 at the root.

class EBStreamSAXHandler : public SAXContentHandlerImpl {
public:
    explicit EBStreamSAXHandler(EBStream& target) : target_(target) {}

    bool startDocument() override {
        target_.Clear();
        level_ = 0;
        openIsField_.clear();
        return true;
    }

    bool startElement(const std::string& name, const MapString& attributes) override {
        SAXContentHandlerImpl::startElement(name, attributes);
        ++level_;
        // A field holds text only: an element inside it would be misread.
        if (!openIsField_.empty() && openIsField_.back()) {
            return false;
        }
        bool isField = false;
        switch (level_) {
        case 1:
            Prepare(target_, name, attributes);
            break;
        case 2:
            if (name == "list") {
                Prepare(currentList_, name, attributes);
            } else if (name == "row") {
                Prepare(currentRow_, name, attributes);
            } else {
                Prepare(currentField_, name, attributes);
                isField = true;
            }
            break;
        case 3:
            if (name == "row") {
                Prepare(currentRow_, name, attributes);
            } else {
                Prepare(currentField_, name, attributes);
                isField = true;
            }
            break;
        case 4:
            Prepare(currentField_, name, attributes);
            isField = true;
            break;
        default:
            return false;
        }
        openIsField_.push_back(isField);
        return true;
    }

    bool endElement(const std::string& name) override {
        SAXContentHandlerImpl::endElement(name);
        const int level = level_--;
        if (!openIsField_.empty()) {
            openIsField_.pop_back();
        }
        switch (level) {
        case 1:
            break;
        case 2:
            if (name == "list") {
                target_.AddList(currentList_);
            } else if (name == "row") {
                target_.AddRow(currentRow_);
            } else {
                target_.AddField(currentField_);
            }
            break;
        case 3:
            if (name == "row") {
                currentList_.AddRow(currentRow_);
            } else {
                currentRow_.SetField(currentField_);
            }
            break;
        case 4:
            currentRow_.SetField(currentField_);
            break;
        default:
            return false;
        }
        return true;
    }

private:
    EBStream& target_;
    int level_ = 0;
    Row currentRow_;
    List currentList_;
    std::vector<bool> openIsField_;
};

class FieldSAXHandler : public SAXContentHandlerImpl {
public:
    explicit FieldSAXHandler(Field& target) : target_(target) {}

    // The target is left as it is: its attributes are merged into.
    bool startDocument() override {
        level_ = 0;
        return true;
    }

    bool startElement(const std::string& name, const MapString& attributes) override {
        SAXContentHandlerImpl::startElement(name, attributes);
        if (++level_ != 1) {
            return false;
        }
        target_.SetAttributes(attributes);
        target_.SetName(name);
        return true;
    }

    bool endElement(const std::string& name) override {
        SAXContentHandlerImpl::endElement(name);
        if (level_-- != 1) {
            return false;
        }
        target_.SetValue(currentField_.GetValue());
        return true;
    }

private:
    Field& target_;
    int level_ = 0;
};

class ListSAXHandler : public SAXContentHandlerImpl {
public:
    explicit ListSAXHandler(List& target) : target_(target) {}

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
            Prepare(currentRow_, name, attributes);
            return true;
        case 3:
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
            target_.AddRow(currentRow_);
            return true;
        case 3:
            currentRow_.SetField(currentField_);
            return true;
        default:
            return false;
        }
    }

private:
    List& target_;
    int level_ = 0;
    Row currentRow_;
};

class IniSAXHandler : public SAXContentHandlerImpl {
public:
    explicit IniSAXHandler(Ini& target) : target_(target) {}

    bool startDocument() override {
        target_.Clear();
        level_ = 0;
        return true;
    }

    bool startElement(const std::string& name, const MapString& attributes) override {
        SAXContentHandlerImpl::startElement(name, attributes);
        switch (++level_) {
        case 1:
            if (name != "ini") {
                return false;
            }
            Prepare(target_, name, attributes);
            return true;
        case 2:
            if (name != "section") {
                return false;
            }
            Prepare(currentSection_, name, attributes);
            return true;
        case 3:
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
            target_.AddSection(currentSection_);
            return true;
        case 3:
            currentSection_.SetField(currentField_);
            return true;
        default:
            return false;
        }
    }

private:
    Ini& target_;
    IniSection currentSection_;
    int level_ = 0;
};

class IniplusSAXHandler : public SAXContentHandlerImpl {
public:
    explicit IniplusSAXHandler(Iniplus& target) : target_(target) {}

    bool startDocument() override {
        target_.Clear();
        level_ = 0;
        return true;
    }

    bool startElement(const std::string& name, const MapString& attributes) override {
        SAXContentHandlerImpl::startElement(name, attributes);
        switch (++level_) {
        case 1:
            if (name != "iniplus") {
                return false;
            }
            Prepare(target_, name, attributes);
            return true;
        case 2:
            if (name != "section") {
                return false;
            }
            Prepare(currentSection_, name, attributes);
            return true;
        case 3:
            if (name != "row") {
                return false;
            }
            Prepare(currentRow_, name, attributes);
            return true;
        case 4:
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
            target_.AddSection(currentSection_);
            return true;
        case 3:
            currentSection_.AddRow(currentRow_);
            return true;
        case 4:
            currentRow_.SetField(currentField_);
            return true;
        default:
            return false;
        }
    }

private:
    Iniplus& target_;
    Row currentRow_;
    IniplusSection currentSection_;
    int level_ = 0;
};

bool ParseWith(const std::string& text, SAXContentHandlerImpl& handler) {
    std::string errorText;  // the callers see only the flag
    return SaxParseText(text, handler, errorText);
}

}  // namespace

bool ParseEBStreamXml(const std::string& text, EBStream& target) {
    EBStreamSAXHandler handler(target);
    return ParseWith(text, handler);
}

bool ParseFieldXml(const std::string& text, Field& target) {
    FieldSAXHandler handler(target);
    return ParseWith(text, handler);
}

bool ParseListXml(const std::string& text, List& target) {
    ListSAXHandler handler(target);
    return ParseWith(text, handler);
}

bool ParseIniXml(const std::string& text, Ini& target) {
    IniSAXHandler handler(target);
    return ParseWith(text, handler);
}

bool ParseIniplusXml(const std::string& text, Iniplus& target) {
    IniplusSAXHandler handler(target);
    return ParseWith(text, handler);
}

}  // namespace ebank
