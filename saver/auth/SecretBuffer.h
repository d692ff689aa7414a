// SecretBuffer owns the bytes of a password: one heap block that is wiped with explicit_bzero
// when it is cleared, grown or destroyed, never copied, always NUL-terminated for PAM.
//
//   SecretBuffer typed;
//   typed.append(utf8, n);            // keys as they come
//   typed.removeLastCharacter();      // Backspace: one UTF-8 character
//   checkAccountPassword(typed);      // PAM gets its own malloc'd copy
//   typed.clear();                    // wiped, ready for the next attempt
#pragma once

#include <cstddef>

namespace orbo::auth {

class SecretBuffer {
public:
    SecretBuffer() noexcept = default;
    SecretBuffer(const char* bytes, std::size_t size);
    ~SecretBuffer();

    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    void append(const char* bytes, std::size_t size);
    void append(char byte) { append(&byte, 1); }
    // Drops the last UTF-8 character (a lead byte and its continuation bytes).
    void removeLastCharacter() noexcept;
    // Wipes the bytes; the storage is kept for the next secret.
    void clear() noexcept;

    const char* c_str() const noexcept { return data_ ? data_ : ""; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    void reserve(std::size_t capacity);
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0; // bytes in data_, the terminating NUL included
};

// Wipes n bytes at p in a way the compiler may not drop.
void wipeBytes(void* p, std::size_t n) noexcept;

} // namespace orbo::auth
