#include "ebank/xml_reader.h"

#include <vector>

#include "ebank/sax_parser.h"

namespace ebank {

namespace {

class EBStreamSAXHandler : public LevelSAXHandler {
public:
    explicit EBStreamSAXHandler(EBStream& target) : LevelSAXHandler(&target), target_(target) {}

    bool startDocument() override {
        openIsField_.clear();
        return LevelSAXHandler::startDocument();
    }

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        // A field holds text only: an element inside it would be misread.
        if (!openIsField_.empty() && openIsField_.back()) {
            return false;
        }
        bool isField = false;
        if (level == 1) {
            Prepare(target_, name, attributes);
        } else if (level == 2 && name == "list") {
            Prepare(currentList_, name, attributes);
        } else if ((level == 2 || level == 3) && name == "row") {
            Prepare(currentRow_, name, attributes);
        } else if (level <= 4) {
            Prepare(currentField_, name, attributes);
            isField = true;
        } else {
            return false;
        }
        openIsField_.push_back(isField);
        return true;
    }

    bool Close(int level, const std::string& name) override {
        openIsField_.pop_back();
        if (level == 2 && name == "list") {
            target_.AddList(currentList_);
        } else if (level == 2 && name == "row") {
            target_.AddRow(currentRow_);
        } else if (level == 2) {
            target_.AddField(currentField_);
        } else if (level == 3 && name == "row") {
            currentList_.AddRow(currentRow_);
        } else if (level == 3 || level == 4) {
            currentRow_.SetField(currentField_);
        }
        return true;
    }

private:
    EBStream& target_;
    Row currentRow_;
    List currentList_;
    std::vector<bool> openIsField_;
};

// The target is not cleared: the root's attributes are merged into it.
class FieldSAXHandler : public LevelSAXHandler {
public:
    explicit FieldSAXHandler(Field& target) : LevelSAXHandler(nullptr), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if (level != 1) {
            return false;
        }
        target_.SetAttributes(attributes);
        target_.SetName(name);
        return true;
    }

    bool Close(int, const std::string&) override {
        target_.SetValue(currentField_.GetValue());
        return true;
    }

private:
    Field& target_;
};

class ListSAXHandler : public LevelSAXHandler {
public:
    explicit ListSAXHandler(List& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        Element* prepared[] = {&target_, &currentRow_, &currentField_};
        if (level > 3) {
            return false;
        }
        Prepare(*prepared[level - 1], name, attributes);
        return true;
    }

    bool Close(int level, const std::string&) override {
        if (level == 2) {
            target_.AddRow(currentRow_);
        } else if (level == 3) {
            currentRow_.SetField(currentField_);
        }
        return true;
    }

private:
    List& target_;
    Row currentRow_;
};

class IniSAXHandler : public LevelSAXHandler {
public:
    explicit IniSAXHandler(Ini& target) : LevelSAXHandler(&target), target_(target) {}

protected:
    bool Open(int level, const std::string& name, const MapString& attributes) override {
        if ((level == 1 && name != "ini") || (level == 2 && name != "section") || level > 3) {
            return false;
        }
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
