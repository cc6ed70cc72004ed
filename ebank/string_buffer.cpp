/*
 * Collects characters in a linked list of heap blocks, the first of one size and the later ones of
 * another. Construction calls Init, the append methods all go through Append, and ToString walks
 * the list to build one string. FreeChunks leaves no block to write to, so Init must run before
 * the next append.
 */
#include "ebank/string_buffer.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace ebank {

namespace {

// A chunk size below 1 could never hold a character.
int UsableSize(int size) { return size < 1 ? 1 : size; }

}  // namespace

StringBuffer::StringBuffer(int firstChunkSize, int nextChunkSize)
    : firstChunkSize_(UsableSize(firstChunkSize)), nextChunkSize_(UsableSize(nextChunkSize)) {
    Init();
}

StringBuffer::~StringBuffer() { FreeChunks(); }

// Overwrites the chunk pointers without freeing anything, so on a buffer that holds chunks
// FreeChunks goes first.
void StringBuffer::Init() {
    first_ = new Chunk{nullptr, new char[firstChunkSize_]};
    current_ = first_;
    writePos_ = first_->block;
    count_ = 0;
    currentCapacity_ = firstChunkSize_;
    laterChunks_ = 0;
}

// Writes before it tests: the chunk opened on filling leaves room for the next character.
void StringBuffer::Append(char c) {
    *writePos_ = c;
    ++count_;
    if (count_ == currentCapacity_) {
        // The next chunk is opened as soon as this one fills.
        Chunk* chunk = new Chunk{nullptr, new char[nextChunkSize_]};
        current_->next = chunk;
        current_ = chunk;
        count_ = 0;
        currentCapacity_ = nextChunkSize_;
        writePos_ = chunk->block;
        ++laterChunks_;
    } else {
        ++writePos_;
    }
}

void StringBuffer::AppendChars(const std::string& text) {
    for (char c : text) {
        Append(c);
    }
}

void StringBuffer::AppendString(const std::string& text) { AppendChars(text); }

std::string StringBuffer::ToString() const {
    std::size_t total = static_cast<std::size_t>(count_);
    if (laterChunks_ > 0) {
        // Chunks before the current one are full. With sizes 4 and 3, nine characters leave
        // laterChunks_ at 2 and count_ at 2, so 4 + 3 * 1 + 2 = 9.
        total = static_cast<std::size_t>(firstChunkSize_) +
                static_cast<std::size_t>(nextChunkSize_) * static_cast<std::size_t>(laterChunks_ - 1) +
                static_cast<std::size_t>(count_);
    }
    std::string result;
    try {
        result.resize(total);
    } catch (const std::bad_alloc&) {
        return std::string();
    } catch (const std::length_error&) {
        return std::string();
    }
    char* out = result.data();
    for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) {
        // Only the current chunk may be part full, or empty when the text ended exactly at a
        // chunk's end.
        const std::size_t size = chunk == current_ ? static_cast<std::size_t>(count_)
                                 : chunk == first_ ? static_cast<std::size_t>(firstChunkSize_)
                                                   : static_cast<std::size_t>(nextChunkSize_);
        std::memcpy(out, chunk->block, size);
        out += size;
    }
    return result;
}

void StringBuffer::FreeChunks() {
    Chunk* chunk = first_;
    while (chunk != nullptr) {
        // Read before the chunk that holds it is deleted.
        Chunk* next = chunk->next;
        delete[] chunk->block;
        delete chunk;
        chunk = next;
    }
    first_ = nullptr;
    current_ = nullptr;
    writePos_ = nullptr;
    count_ = 0;
    laterChunks_ = 0;
    currentCapacity_ = 0;
}

}  // namespace ebank
