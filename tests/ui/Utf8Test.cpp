/*
 * Checks the UTF-8 helpers on literal byte strings: validation, counting and cutting by character,
 * and trimming. Expected sizes follow from the encoded width of each character, one to four bytes.
 * The cases are independent and share no state.
 */
#include "engine/ui/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

TEST(Utf8, ValidityOfCharactersAndBrokenSequences) {
    struct Case {
        std::string bytes;
        bool valid;
        const char* why;
    };
    // The limit is tested from both sides: F4 8F BF BF is U+10FFFF and passes, while F4 90 80 80
    // would be U+110000 and fails.
    const Case cases[] = {
        {"Ann", true, "ASCII"},
        {"Привет", true, "Cyrillic, two bytes each"},
        {"∞", true, "three bytes"},
        {"😀", true, "four bytes"},
        {"", true, "empty"},
        {"\xC0\x80", false, "overlong NUL"},
        {"\xE0\x80\xAF", false, "overlong slash"},
        {"\xED\xA0\x80", false, "UTF-16 surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xE2\x88", false, "cut off"},
        {"a\x80", false, "lone continuation byte"},
        {"\xF8\x88\x80\x80\x80", false, "five-byte form"},
        {"\xFF", false, "never a UTF-8 byte"},
        {"\xF4\x8F\xBF\xBF", true, "U+10FFFF itself"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::IsValid(c.bytes), c.valid) << c.why;
}

TEST(Utf8, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8::Length("Ann"), 3u);
    EXPECT_EQ(utf8::Length("Привет"), 6u);
    EXPECT_EQ(utf8::Length("a∞😀"), 3u);
    EXPECT_EQ(utf8::PrefixBytes("Привет", 2), 4u);
    EXPECT_EQ(utf8::PrefixBytes("a∞😀", 2), 4u);
    // Asking for more characters than exist yields the full length, 1 + 3 + 4 = 8 bytes.
    EXPECT_EQ(utf8::PrefixBytes("a∞😀", 10), 8u);

    // Each PopBack drops a whole character, so the size goes 8, 4, 1, 0; on the empty string it
    // returns false.
    std::string s = "a∞😀";
    EXPECT_TRUE(utf8::PopBack(s));
    EXPECT_EQ(s, "a∞");
    EXPECT_TRUE(utf8::PopBack(s));
    EXPECT_EQ(s, "a");
    EXPECT_TRUE(utf8::PopBack(s));
    EXPECT_FALSE(utf8::PopBack(s));
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    struct Case {
        std::string in, out;
    };
    // The literals are split after hex escapes because an escape takes in every hex digit that
    // follows, and the A of Ann is one.
    const Case cases[] = {
        {"  Ann  ", "Ann"},
        {"\t\nAnn\r\n", "Ann"},
        {"\xC2\xA0" "Ann" "\xE3\x80\x80", "Ann"},  // no-break space, ideographic space
        {"\xE2\x80\x83" "Ан на" "\xE2\x80\xA8", "Ан на"},  // em space, line separator; inner blank kept
        {"   ", ""},
        {"", ""},
        {"∞", "∞"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(utf8::Trim(c.in)), c.out) << c.in;
}
