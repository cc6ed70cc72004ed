// The init row arrives as the XML of a row; read as a message its fields are
// the message's top-level fields.

#include "components/safecom/channel_failure.h"
#include "components/safecom/channel_settings.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"

namespace safecom {

InitRow ReadInitRow(const std::string& xml) {
    try {
        const ebank::EBStream row(xml);
        InitRow values;
        for (const auto& [name, field] : row.GetFields()) values[name] = field.GetValue();
        return values;
    } catch (const ebank::TException&) {
        throw Failure(code::kInitRowUnreadable);
    }
}

}  // namespace safecom
