#pragma once
// The text of the listener's messages at the wire: request bodies arrive in
// the encoding their XML declaration names, replies leave in the encoding
// theirs names. In between, text is UTF-8.

#include <string>

// The iconv name a declared encoding is read with, normalised: UTF-8 when
// none is declared, GBK for "GB2312" (its superset); "" for a name no
// converter is opened for.
std::string WireEncodingOf(const std::string& declaredEncoding);

// The body as UTF-8 text; TException "ED10315" when its encoding is refused
// or unknown, or it holds a byte sequence invalid in that encoding. Taken by
// value: a UTF-8 body is moved through, not copied.
std::string DecodeRequestBody(std::string body);

struct WireText {
    std::string bytes;
    std::string charset;  // what the bytes are written in
};
// The reply text in the encoding its declaration names (UTF-8 for none, or
// for a name no converter is opened for); a character that encoding cannot
// hold becomes a character reference ("&#x4E2D;").
WireText EncodeReplyBody(const std::string& text);
