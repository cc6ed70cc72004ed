#pragma once
// The version text a file of the project carries in an ELF note, so that it
// can be read from the file without loading it. A module defines its note
// once with QN_DEFINE_VERSION_NOTE("1.0.0"); the linker puts it into a
// PT_NOTE segment.

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr char kVersionNoteName[] = "QnClient";
inline constexpr std::uint32_t kVersionNoteType = 1;

// One note as ELF lays it out: sizes, type, then name and text, each
// padded to four bytes.
template <std::size_t N>
struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t textSize;
    std::uint32_t type;
    char name[(sizeof(kVersionNoteName) + 3) / 4 * 4];
    char text[(N + 3) / 4 * 4];
};

template <std::size_t N>
constexpr VersionNote<N> MakeVersionNote(const char (&text)[N]) {
    VersionNote<N> note{sizeof(kVersionNoteName), static_cast<std::uint32_t>(N), kVersionNoteType, {}, {}};
    for (std::size_t i = 0; i < sizeof(kVersionNoteName); ++i) note.name[i] = kVersionNoteName[i];
    for (std::size_t i = 0; i < N; ++i) note.text[i] = text[i];
    return note;
}

}  // namespace platform

#define QN_DEFINE_VERSION_NOTE(text)                                                     \
    [[gnu::section(".note.qnclient.version"), gnu::used, gnu::aligned(4)]] static const \
        auto qn_version_note = ::platform::MakeVersionNote(text)
