#pragma once
// Append-only character buffer made of fixed-size chunks. What has been
// stored never moves; the whole text is copied once, by ToString.

#include <string>

namespace ebank {

class StringBuffer {
public:
    StringBuffer(int firstChunkSize, int nextChunkSize);
    ~StringBuffer();
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;

    void Init();
    void Append(char c);
    void AppendChars(const std::string& text);
    void AppendString(const std::string& text);
    // The characters appended so far; "" when the room for them cannot be had.
    std::string ToString() const;
    void FreeChunks();

private:
    struct Chunk {
        Chunk* next;
        char* block;
    };

    Chunk* first_ = nullptr;
    Chunk* current_ = nullptr;
    char* writePos_ = nullptr;
    int count_ = 0;
    int firstChunkSize_;
    int nextChunkSize_;
    int laterChunks_ = 0;
    int currentCapacity_ = 0;
};

}  // namespace ebank
