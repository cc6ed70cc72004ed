/*
 * Calls the channel module through its exported ordinals and turns what comes back into plain C++
 * values. The wrappers share the one module that SafeComModule::Get loads on first use, so they
 * all act on the same loaded instance. Those that can fail pass a zeroed error buffer and let
 * Lines split its text into an Outcome. Send also copies the reply and hands the module's buffer
 * back, so a test never owns memory of the module.
 */
#pragma once
// libSafeCom as its callers see it: the staged module, bound by ordinal, and
// the init row the core builds.

#include "components/safecom/channel_failure.h"
#include "components/safecom/safecom_api.h"
#include "ebank/row.h"
#include "ebank/string_vector.h"
#include "platform/module_loader.h"
#include "platform/thread_info.h"
#include "tests/components/component_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace safecom_test {

// A plain set of pointers, null until Load fills them. It has no destructor, so copies share the
// handle and none of them unloads the module.
struct SafeComModule {
    platform::ModuleHandle handle = nullptr;
    safecom::InitComProc initCom = nullptr;
    safecom::InitThreadProc initThread = nullptr;
    safecom::UnInitThreadProc unInitThread = nullptr;
    safecom::FreeBufferProc freeBuffer = nullptr;
    safecom::SendProc send = nullptr;
    safecom::GetTimeProc getTime = nullptr;
    safecom::SetCertIndexProc setCertIndex = nullptr;
    safecom::GetCryptoModeProc getCryptoMode = nullptr;
    safecom::SetCspProc setCsp = nullptr;

    // The static local is initialised once, even when several threads come first together. The
    // reference is to the shared object, so a change made through it is seen by every wrapper.
    static SafeComModule& Get() {
        static SafeComModule module = Load(SAFECOM_MODULE);
        return module;
    }

    static SafeComModule Load(const std::string& path) {
        SafeComModule m;
        m.handle = componenttest::LoadStaged(path.c_str());
        // The ordinals are the only link to the exports. The casts keep the compiler from noticing
        // a mismatch, so a number and its procedure type have to change together.
        auto bind = [&](unsigned n) { return platform::ProcByOrdinal(m.handle, n); };
        m.initCom = reinterpret_cast<safecom::InitComProc>(bind(1));
        m.initThread = reinterpret_cast<safecom::InitThreadProc>(bind(2));
        m.unInitThread = reinterpret_cast<safecom::UnInitThreadProc>(bind(3));
        m.freeBuffer = reinterpret_cast<safecom::FreeBufferProc>(bind(4));
        m.send = reinterpret_cast<safecom::SendProc>(bind(5));
        m.getTime = reinterpret_cast<safecom::GetTimeProc>(bind(8));
        m.setCertIndex = reinterpret_cast<safecom::SetCertIndexProc>(bind(12));
        m.getCryptoMode = reinterpret_cast<safecom::GetCryptoModeProc>(bind(13));
        m.setCsp = reinterpret_cast<safecom::SetCspProc>(bind(14));
        return m;
    }
};

// What a call left: its result and the lines of its error text.
struct Outcome {
    // The reply is filled by Send alone, and only when ok is true.
    bool ok = false;
    std::vector<std::string> lines;
    std::string reply;

    std::string Code() const { return lines.empty() ? "" : lines.front(); }
};

// For example "ET16105\r\n500" gives the lines "ET16105" and "500", and Code() then returns
// "ET16105".
inline Outcome Lines(bool ok, const char* error) {
    Outcome outcome;
    outcome.ok = ok;
    const ebank::StringVector lines(error, "\r\n", true);
    outcome.lines.assign(lines.begin(), lines.end());
    return outcome;
}

// A map holds each name once and sorted, so the fields come out in name order whatever order the
// test wrote them in.
inline std::string InitRowXml(const std::map<std::string, std::string>& fields) {
    ebank::Row row;
    for (const auto& [name, value] : fields) row.SetField(ebank::Field(name, value));
    return row.ToString();
}

inline Outcome InitCom(const std::map<std::string, std::string>& fields) {
    // Room for 255 bytes of text and the terminating zero. The zeroes make the text empty when the
    // call writes none.
    char error[256] = {};
    const bool ok = SafeComModule::Get().initCom(InitRowXml(fields).c_str(), error);
    return Lines(ok, error);
}

inline Outcome InitThread() {
    char error[256] = {};
    // The id is that of the thread running this wrapper, so a test has to call it on the very
    // thread it means.
    const bool ok = SafeComModule::Get().initThread(platform::CurrentThreadId(), error);
    return Lines(ok, error);
}

inline void UnInitThread() { SafeComModule::Get().unInitThread(); }

inline Outcome Send(const std::string& action, const std::string& text) {
    char error[256] = {};
    char* buffer = nullptr;
    std::uint32_t length = 0;
    const SafeComModule& m = SafeComModule::Get();
    // Both arguments are evaluated before Lines starts, so it reads the error buffer after send
    // has written to it.
    Outcome outcome = Lines(m.send(action.c_str(), text.c_str(), 1, &buffer, &length, error), error);
    // Copied by length, so zero bytes in the reply survive. It must come before freeBuffer, which
    // ends the buffer's life.
    if (outcome.ok) outcome.reply.assign(buffer, length);
    // The module releases what it allocated. This also runs after a failed send, with buffer still
    // null if send left it alone.
    m.freeBuffer(buffer);
    return outcome;
}

// Missing parent folders are created and an existing file is replaced. Binary mode keeps line ends
// as given.
inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A loopback port nothing listens on: bound once to learn a free number, then
// closed again.
inline int ClosedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the system to pick a free one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The port is stored in network byte order and is converted for the caller.
    return ntohs(address.sin_port);
}

}  // namespace safecom_test
