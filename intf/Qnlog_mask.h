#pragma once
// Hiding the secrets of a log body before it is written. Bodies are message
// texts, configuration documents or fragments of them, so the masking finds
// the tags with the document library's tag scanner, reads values with its
// reader, and copies every other byte unchanged.

#include <string>

// The body with its secrets hidden:
// - every list named "MaskField" (whatever its other attributes and their
//   order) becomes a list named "MaskField" of one row per row, each holding
//   only the row's first field (in name order, with its attributes) with one
//   '*' per byte of its value; a list that cannot be read is replaced by
//   kHiddenMaskFieldList;
// - the values of the elements and attributes named in the secret table are
//   starred, and of a proxy text "ip:port;user;password;" only the password
//   part; a secret whose end tag is missing hides the rest of the body, a tag
//   that names a secret but whose attributes do not read is hidden;
// - names match regardless of case ("PASSWORD", a list named "maskfield").
// A value counts as it reads, in a list or not: an entity or a character
// reference is its character, a CDATA section its content; a value the reader
// refuses counts its bytes as they stand.
// Throws nothing but std::bad_alloc.
std::string MaskLogBody(const std::string& body);

// Stands in the line for a "MaskField" list that cannot be read.
inline constexpr const char* kHiddenMaskFieldList = "<!-- unreadable MaskField list hidden -->";
// Stands in the line for a tag whose attributes do not read and that names a secret.
inline constexpr const char* kHiddenUnreadableTag = "<!-- unreadable tag hidden -->";
// Stands in the line for the rest of a body whose secret has no end tag.
inline constexpr const char* kHiddenUnterminatedSecret = "<!-- unterminated secret hidden -->";

// The proxy text with its password part starred; a text without the three
// separators of the proxy form stays as it is.
std::string MaskProxyText(const std::string& proxy);
