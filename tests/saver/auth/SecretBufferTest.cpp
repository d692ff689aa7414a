// SecretBuffer: contents, UTF-8 backspace, moves, and that clearing wipes the bytes in place.
#include "saver/auth/SecretBuffer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using orbo::auth::SecretBuffer;

TEST(SecretBuffer, AppendsAndStaysTerminated) {
    SecretBuffer s;
    EXPECT_STREQ(s.c_str(), "");
    // 300 single-byte appends grow the storage past its first block several times; the contents
    // must survive each growth.
    for (char c : std::string(300, 'x'))
        s.append(c); // grows past the first block several times
    s.append("yz", 2);
    EXPECT_EQ(s.size(), 302u);
    EXPECT_EQ(std::string(s.c_str()), std::string(300, 'x') + "yz");
}

TEST(SecretBuffer, BackspaceRemovesWholeUtf8Characters) {
    struct Case {
        const char* typed;
        const char* after;
    } cases[] = {
        {"ab", "a"}, {"a\xC3\xA4", "a"}, {"a\xE2\x82\xAC", "a"}, {"a\xF0\x9F\x94\x92", "a"},
        {"", ""},    {"\xC3\xA4", ""},
    };
    for (const Case& c : cases) {
        SecretBuffer s(c.typed, std::strlen(c.typed));
        s.removeLastCharacter();
        EXPECT_STREQ(s.c_str(), c.after) << c.typed;
    }
}

TEST(SecretBuffer, ClearWipesTheStorageItKeeps) {
    SecretBuffer s("hunter2", 7);
    // Keeps the raw pointer so the bytes can be read again after clear; this works only because
    // clear keeps the same storage.
    const char* storage = s.c_str();
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.c_str(), storage);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(storage[i], '\0') << i;
}

TEST(SecretBuffer, MoveLeavesTheSourceEmpty) {
    SecretBuffer a("secret", 6);
    // A moved-from buffer is empty, and c_str still gives "" rather than null.
    SecretBuffer b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_STREQ(b.c_str(), "secret");
    SecretBuffer c("other", 5);
    // Move assignment replaces c's old contents and empties b.
    c = std::move(b);
    EXPECT_STREQ(c.c_str(), "secret");
    EXPECT_TRUE(b.empty());
}
