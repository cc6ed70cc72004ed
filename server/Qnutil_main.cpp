/*
 * Converts proxy settings between a row of named fields and one delimited text, reads the action
 * out of a message, and wraps the platform's COM counter and program folder. The two proxy
 * functions mirror each other, so a change to the separators or the field order in one needs the
 * same change in the other. ComInit and ComUninit act on a count kept by the platform layer, so
 * the calls have to be paired.
 */
#include "server/Qnutil_main.h"

#include "ebank/ebstream.h"
#include "platform/com_counter.h"
#include "platform/module_path.h"

std::string ProxyToString(const ebank::Row& proxy) {
    auto value = [&](const char* name) { return proxy.GetField(name).GetValue(); };
    // The closing ";" is part of the form: ProxyFromString drops the last character as the
    // terminator.
    return value("ProxyIp") + ":" + value("ProxyPort") + ";" + value("ProxyUser") + ";" + value("ProxyPassword") +
           ";";
}

ebank::Row ProxyFromString(const std::string& proxy) {
    ebank::Row row;
    const std::size_t colon = proxy.find(':');
    if (colon == std::string::npos || colon == 0) return row;
    row.SetField(ebank::Field("ProxyIp", proxy.substr(0, colon)));
    const std::size_t portEnd = proxy.find(';', colon + 1);
    if (portEnd == std::string::npos) return row;
    // In "host:8080;u;p;" colon is 4 and portEnd is 9, so the port is the 9 - 4 - 1 = 4 characters
    // from position 5.
    row.SetField(ebank::Field("ProxyPort", proxy.substr(colon + 1, portEnd - colon - 1)));
    const std::size_t userEnd = proxy.find(';', portEnd + 1);
    if (userEnd == std::string::npos) return row;
    row.SetField(ebank::Field("ProxyUser", proxy.substr(portEnd + 1, userEnd - portEnd - 1)));
    // The password runs up to the closing ";", the text's last character.
    const std::size_t passwordStart = userEnd + 1;
    // A text that ends right after the user's ";" has a size equal to passwordStart; without the
    // test the unsigned subtraction would wrap. A ";" inside the password is kept, since just the
    // last character is cut.
    const std::size_t passwordLength = proxy.size() > passwordStart ? proxy.size() - 1 - passwordStart : 0;
    row.SetField(ebank::Field("ProxyPassword", proxy.substr(passwordStart, passwordLength)));
    return row;
}

std::string GetMessageAction(const std::string& message) { return ebank::EBStream(message).GetValue("action"); }

bool ComInit(bool /*multithreaded*/) {
    // Read before the call below raises the count; afterwards it would not be 0 even for a first
    // initialisation.
    const bool first = platform::ComInitCount() == 0;
    platform::ComInitialize();
    return first;
}

void ComUninit() { platform::ComUninitialize(); }

std::string GetExeFolder() { return platform::ProgramFolder(); }
