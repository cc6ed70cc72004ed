/*
 * Finds a version text by walking an ELF file from its header through the program headers to the
 * note segments, reading just those pieces. FileReader checks each range against the file size,
 * and VersionInNotes checks each note against its segment, so sizes claimed by the file are tested
 * before use. The first non-empty text ends the search.
 */
#include "platform/file_version.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/version_note.h"

namespace platform {

namespace {

// A module has a handful of segments and a few small notes; anything beyond
// these is no file of ours.
constexpr std::uint16_t kMaxProgramHeaders = 64;
constexpr std::uint64_t kMaxNoteSegment = 4096;
constexpr std::size_t kMaxVersionText = 64;

class FileReader {
public:
    explicit FileReader(const std::string& path) : file_(path, std::ios::binary) {
        if (!file_) return;
        file_.seekg(0, std::ios::end);
        const std::streamoff end = file_.tellg();
        // A file that cannot be opened or measured keeps size 0, so the header read fails.
        size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }

    // False unless all of [offset, offset + length) lies inside the file.
    bool Read(std::uint64_t offset, void* target, std::uint64_t length) {
        // Subtracting from size_ avoids the overflow that offset + length could have with huge
        // values from the file.
        if (!file_ || offset > size_ || length > size_ - offset) return false;
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(static_cast<char*>(target), static_cast<std::streamsize>(length));
        return static_cast<std::uint64_t>(file_.gcount()) == length;
    }

private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
};

bool IsOwnKind(const Elf64_Ehdr& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_phentsize == sizeof(Elf64_Phdr) &&
           header.e_phnum <= kMaxProgramHeaders;
}

// Rounds up to a multiple of the alignment: 5 with alignment 4 gives 8.
std::uint64_t Padded(std::uint64_t size, std::uint64_t alignment) { return (size + alignment - 1) / alignment * alignment; }

// The text of our note among the notes of one segment, or "".
std::string VersionInNotes(const std::vector<unsigned char>& notes, std::uint64_t alignment) {
    std::uint64_t at = 0;
    // The two room checks below keep `at` within the buffer, so this subtraction cannot wrap.
    while (notes.size() - at >= sizeof(Elf64_Nhdr)) {
        Elf64_Nhdr note;
        std::memcpy(&note, notes.data() + at, sizeof(note));
        const std::uint64_t name = at + sizeof(note);
        const std::uint64_t nameRoom = Padded(note.n_namesz, alignment);
        if (nameRoom > notes.size() - name) return std::string();
        const std::uint64_t text = name + nameRoom;
        const std::uint64_t textRoom = Padded(note.n_descsz, alignment);
        if (textRoom > notes.size() - text) return std::string();
        // The name size counts the terminating zero, so a longer name that merely begins alike
        // does not match.
        if (note.n_type == kVersionNoteType && note.n_namesz == sizeof(kVersionNoteName) &&
            std::memcmp(notes.data() + name, kVersionNoteName, sizeof(kVersionNoteName)) == 0) {
            std::string version;
            for (std::uint64_t i = 0; i < note.n_descsz && notes[text + i] != '\0'; ++i) {
                const unsigned char c = notes[text + i];
                // Exactly 64 characters pass; a 65th, or one outside printable ASCII, discards the
                // whole text.
                if (c < 0x20 || c > 0x7e || version.size() == kMaxVersionText) return std::string();
                version += static_cast<char>(c);
            }
            return version;
        }
        at = text + textRoom;
    }
    return std::string();
}

}  // namespace

std::string FileVersionNote(const std::string& path) {
    FileReader file(path);
    Elf64_Ehdr header;
    if (!file.Read(0, &header, sizeof(header)) || !IsOwnKind(header)) return std::string();
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!file.Read(header.e_phoff + std::uint64_t{i} * sizeof(segment), &segment, sizeof(segment))) {
            return std::string();
        }
        // The size limit is tested before the buffer is allocated, so a huge claimed segment costs
        // no memory.
        if (segment.p_type != PT_NOTE || segment.p_filesz > kMaxNoteSegment) continue;
        std::vector<unsigned char> notes(segment.p_filesz);
        // A note segment that cannot be read is skipped, whereas an unreadable program header ends
        // the search.
        if (!file.Read(segment.p_offset, notes.data(), notes.size())) continue;
        const std::string version = VersionInNotes(notes, segment.p_align == 8 ? 8 : 4);
        if (!version.empty()) return version;
    }
    return std::string();
}

}  // namespace platform
