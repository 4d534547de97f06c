/*
 * Reads and writes UTF-8 by code point, holding no state between calls. Decode is the one strict
 * reader: IsValid runs it over the whole text, and Trim uses it to look at the characters at both
 * ends. Length, PrefixBytes and PopBack go by the bit pattern of the bytes instead, so text from
 * outside must pass IsValid before it reaches them.
 */
#include "engine/ui/Utf8.h"

namespace engine::utf8 {

std::size_t Decode(std::string_view text, std::size_t pos, char32_t& cp) {
    // pos may equal text.size(), which gives 0, but must not exceed it, as the unsigned
    // subtraction would wrap.
    const std::size_t n = text.size() - pos;
    if (n == 0) return 0;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;  // a continuation byte or 0xF8..0xFF cannot start a character
    }
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six low bits: E2 82 AC starts as 0x2, becomes 0x82, then
        // 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // min catches overlong forms, which the bit masks let through: C0 80 decodes to 0, below 0x80,
    // and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValid(std::string_view text) {
    char32_t cp;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = Decode(text, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

namespace {
// Length of a valid sequence from its lead byte alone.
std::size_t LeadLength(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    // Every other byte counts as 4, a stray continuation byte too, so the result means something
    // only for valid text.
    return 4;
}
}  // namespace

std::size_t Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += LeadLength(static_cast<unsigned char>(text[pos])))
        ++count;
    return count;
}

std::size_t PrefixBytes(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (; pos < text.size() && count > 0; --count) pos += LeadLength(static_cast<unsigned char>(text[pos]));
    // A last character cut short would carry pos past the end, so the result is held to the text's
    // size.
    return pos < text.size() ? pos : text.size();
}

bool PopBack(std::string& text) {
    if (text.empty()) return false;
    std::size_t pos = text.size() - 1;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    // pos is now at the lead byte: for C3 A9 it moved from A9 back to C3, so both bytes go.
    text.resize(pos);
    return true;
}

bool IsWhiteSpace(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    char32_t cp;
    while (begin < text.size()) {
        const std::size_t len = Decode(text, begin, cp);
        if (len == 0 || !IsWhiteSpace(cp)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (Decode(text, start, cp) == 0 || !IsWhiteSpace(cp)) break;
        end = start;
    }
    // The view points into the caller's bytes; for white space alone, begin has reached the end
    // and the view is empty.
    return text.substr(begin, end - begin);
}

}  // namespace engine::utf8
