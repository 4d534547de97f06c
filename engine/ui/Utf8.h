#pragma once

// UTF-8 text as the user interface counts it: in characters (Unicode code points), never bytes.
// Strict decoding: overlong forms, surrogates, values above U+10FFFF and cut-off sequences are
// invalid, because text typed or pasted into a field ends up in saved JSON, which refuses them.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

// Decodes the code point at text[pos]; returns its byte length, or 0 when the bytes there are not
// valid UTF-8 (cp is then unspecified).
std::size_t Decode(std::string_view text, std::size_t pos, char32_t& cp);
// Appends the encoding of cp (which must be a valid scalar value).
void Append(std::string& out, char32_t cp);

bool IsValid(std::string_view text);
// Number of code points; text must be valid.
std::size_t Length(std::string_view text);
// Byte length of the first `count` code points (all of it when shorter); text must be valid.
std::size_t PrefixBytes(std::string_view text, std::size_t count);
// Removes the last code point; false when text is empty. text must be valid.
bool PopBack(std::string& text);

// Unicode White_Space property (the characters Char.IsWhiteSpace knows).
bool IsWhiteSpace(char32_t cp);
// text without leading and trailing white space; text must be valid.
std::string_view Trim(std::string_view text);

}  // namespace engine::utf8
