#pragma once
// Opens a password-control text: looks the client random up among the key
// exchanges, unwraps K || Rs with the envelope key of either crypto mode,
// checks Rs and decrypts the password.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "banksim/bank_identity.h"
#include "components/password_envelope/crypto_primitives.h"

namespace banksim {

enum class OpenResult { Opened, Malformed, UnknownExchange, CannotOpen };

// The server random remembered for a client random, if it is still valid.
using ServerRandomLookup = std::function<std::optional<envelope::Bytes>(const envelope::Bytes& clientRandom)>;

OpenResult OpenPasswordText(const BankIdentity& identity, const ServerRandomLookup& lookup, std::string_view text,
                            std::string& utf8Password);

}  // namespace banksim
