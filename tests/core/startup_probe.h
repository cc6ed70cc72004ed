#pragma once
// The entry points of the start-up probe: a test module holding the core's
// start-up loader and configuration code. The tests copy it into the Bin
// folder of a staged tree, so the loader's own folder is that Bin, and reach
// the probe's copy of the core's globals through one call.
//
// ProbeCall(command, argument) answers a text the caller hands back to
// ProbeFree. An exception becomes "!" followed by its items joined by "|".
//   "LoadAll", "UnloadAll", "LoadSysData", "LoadTransConfig":
//       returned, ok, code and message, separated by kProbeSeparator
//   "Wrappers": one '1' or '0' per wrapper global, in the order
//       PubInfo, EKavro, Crypt, Translate, Error, SafeCom, SyncPara
//   "LanguageCode", "LogFolder", "CoreFolder"
//   "GetConfig": the XML of the reply GetConfigItems fills
//   "ApplyConfig" (request XML), "SetConfigItem" ("key=value"), "SaveSysConfig": "" when done
//   "Translate" (code): the text wrapper's text of the code
//   "ErrorText" (code): the error-text wrapper's text of the code, flag 1
//   "Pool" (class): "count cycle max interval", then "same" when both
//       times are equal and not zero

#include "platform/export.h"

inline constexpr char kProbeSeparator = '\x1f';

extern "C" {
QN_EXPORT char* ProbeCall(const char* command, const char* argument);
QN_EXPORT void ProbeFree(char* text);
}

using ProbeCallProc = decltype(&ProbeCall);
using ProbeFreeProc = decltype(&ProbeFree);
