#pragma once
// The stored private key of the cloud certificate across the change of the
// machine information: a key sealed by an earlier version is opened once with
// that version's information and sealed again with the current one.

#include <functional>
#include <string>

// The sealed key as the sign-on is to use it. Bytes that open with the
// machine information are returned as they are. Bytes that open only with
// the earlier information (asked for only then) are sealed again with the
// current key, written over the file at the path (0600) and returned; the
// earlier form is kept nowhere. Anything else comes back unchanged, to be
// refused where the key is used.
std::string UpgradedPrivateKey(const std::string& path, const std::string& sealed, const std::string& machineInfo,
                               const std::function<std::string()>& earlierMachineInfo);
// The same, with the resealed bytes handed to `store` in place of a file.
std::string UpgradedPrivateKey(const std::string& sealed, const std::string& machineInfo,
                               const std::function<std::string()>& earlierMachineInfo,
                               const std::function<void(const std::string&)>& store);
