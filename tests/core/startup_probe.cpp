/*
 * Turns a command name and one text argument into a call on the core's loader, configuration or
 * text functions, and hands the outcome back as a C string. ProbeCall replaces null pointers with
 * empty strings and passes both to Run, which picks a function from a table by name and runs it.
 * What the commands change stays in the core's globals, so one command can set up state that a
 * later one reads. Failures become texts beginning with "!", and the caller releases every answer
 * through ProbeFree.
 */
#include "tests/core/startup_probe.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "core/Qnconfig.h"
#include "core/Qninit.h"
#include "core/Qnutils.h"
#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "intf/Errorintf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Translateintf.h"

namespace {

using Loader = bool (CInit::*)(std::string&, std::string&, bool&);

// Uses a new CInit for each command, so only global state carries over between loader calls. With
// true, true and two empty texts the answer is "1", "1" and two empty parts, still four parts when
// split.
std::string RunLoader(Loader loader) {
    CInit init;
    std::string code;
    std::string message;
    // Starts as true, so a "0" in the answer shows that the loader itself cleared the flag.
    bool ok = true;
    const bool returned = (init.*loader)(code, message, ok);
    return std::string(returned ? "1" : "0") + kProbeSeparator + (ok ? "1" : "0") + kProbeSeparator + code +
           kProbeSeparator + message;
}

std::string Wrappers() {
    const void* const globals[] = {gPubInfoIntf, gCFCAEkavroIntf, gCryptIntf,   gTranslateIntf,
                                   gErrorIntf,   gSafeComIntf,    gSyncParaIntf};
    std::string flags;
    for (const void* global : globals) flags += global != nullptr ? '1' : '0';
    return flags;
}

std::string Pool(const std::string& name) {
    const FRQ_INFORMATION& entry = gFrqPool[name];
    std::string text = std::to_string(entry.count) + " " + std::to_string(entry.cycle) + " " +
                       std::to_string(entry.max) + " " + std::to_string(entry.interval);
    if (entry.beginTime != 0 && entry.beginTime == entry.lastTime) text += " same";
    return text;
}

std::string Run(const std::string& command, const std::string& argument) {
    // Built anew on each call because some functions hold a reference to argument; they must not
    // outlive this call.
    const std::map<std::string, std::function<std::string()>> commands = {
        {"LoadAll", [] { return RunLoader(&CInit::LoadAll); }},
        {"UnloadAll", [] { return RunLoader(&CInit::UnloadAll); }},
        {"LoadSysData", [] { return RunLoader(&CInit::LoadSysData); }},
        {"LoadTransConfig", [] { return RunLoader(&CInit::LoadTransConfig); }},
        {"Wrappers", [] { return Wrappers(); }},
        {"LanguageCode", [] { return CInit::GetLanguageCode(); }},
        {"LogFolder", [] { return gLogFolder; }},
        {"CoreFolder", [] { return CInit().CoreFolder(); }},
        {"GetConfig",
         [] {
             ebank::EBStream reply;
             GetConfigItems(reply);
             return reply.ToString();
         }},
        {"ApplyConfig",
         [&] {
             ApplyConfig(ebank::EBStream(argument));
             return std::string();
         }},
        {"SetConfigItem",
         [&] {
             // The first '=' divides key from value, so "A=b=c" sets A to "b=c".
             const std::size_t equals = argument.find('=');
             SetConfigItem(argument.substr(0, equals), argument.substr(equals + 1));
             return std::string();
         }},
        {"SaveSysConfig",
         [] {
             SaveSysConfig();
             return std::string();
         }},
        {"Translate", [&] { return gTranslateIntf ? gTranslateIntf->Translate(argument) : "!no wrapper"; }},
        {"ErrorText", [&] { return gErrorIntf ? gErrorIntf->GetText(argument, 1) : "!no wrapper"; }},
        {"Pool", [&] { return Pool(argument); }},
    };
    const auto it = commands.find(command);
    if (it == commands.end()) return "!unknown probe command " + command;
    try {
        return it->second();
    } catch (const ebank::TException& failure) {
        // Caught here to keep the separate items of the failure; a standard exception passes on to
        // ProbeCall, which has only its what() text.
        return "!" + failure.Message("|", false);
    }
}

}  // namespace

extern "C" {

QN_EXPORT char* ProbeCall(const char* command, const char* argument) {
    std::string text;
    try {
        text = Run(command != nullptr ? command : "", argument != nullptr ? argument : "");
    } catch (const std::exception& failure) {
        text = std::string("!") + failure.what();
    }
    // The extra byte holds the terminating zero. The memory comes from malloc because ProbeFree
    // uses free, and a failed allocation gives the caller null.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

QN_EXPORT void ProbeFree(char* text) { std::free(text); }

}  // extern "C"
