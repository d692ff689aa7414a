// SecretBuffer: a password's only copy in our memory, wiped whenever it is let go.
#include "saver/auth/SecretBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace orbo::auth {

void wipeBytes(void* p, std::size_t n) noexcept {
    if (p && n) explicit_bzero(p, n);
}

SecretBuffer::SecretBuffer(const char* bytes, std::size_t size) {
    append(bytes, size);
}

SecretBuffer::~SecretBuffer() {
    release();
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void SecretBuffer::append(const char* bytes, std::size_t size) {
    if (size == 0) return;
    if (size_ + size + 1 > capacity_) {
        std::size_t wanted = capacity_ ? capacity_ : 64;
        while (wanted < size_ + size + 1)
            wanted *= 2;
        reserve(wanted);
    }
    std::memcpy(data_ + size_, bytes, size);
    size_ += size;
    data_[size_] = '\0';
}

void SecretBuffer::removeLastCharacter() noexcept {
    if (size_ == 0) return;
    std::size_t end = size_ - 1;
    // Continuation bytes are 10xxxxxx; step back over them to the lead byte.
    while (end > 0 && (static_cast<unsigned char>(data_[end]) & 0xC0) == 0x80)
        --end;
    wipeBytes(data_ + end, size_ - end);
    size_ = end;
}

void SecretBuffer::clear() noexcept {
    wipeBytes(data_, capacity_);
    size_ = 0;
}

// Grows by moving into a new block and wiping the old one, so no stale copy stays behind
// (realloc could leave one in freed memory).
void SecretBuffer::reserve(std::size_t capacity) {
    auto* grown = static_cast<char*>(std::malloc(capacity));
    if (!grown) throw std::bad_alloc();
    std::memset(grown, 0, capacity);
    std::size_t size = size_;
    if (data_) std::memcpy(grown, data_, size + 1);
    release();
    data_ = grown;
    size_ = size;
    capacity_ = capacity;
}

void SecretBuffer::release() noexcept {
    wipeBytes(data_, capacity_);
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

} // namespace orbo::auth
