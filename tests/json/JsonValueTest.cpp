/*
 * Checks the JSON reader, its number conversions, the compact writer and the helpers that shorten
 * values for messages. Text goes through JsonDocument::Parse, which answers with a bool and one
 * error message; the values reached from Root are then read through accessors that report a
 * mismatch instead of throwing. Parsed and Read wrap those steps for tests whose text is valid.
 * The tables lean on boundary values, so that wrapping, rounding or an off-by-one limit shows up.
 */
#include "engine/json/JsonValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace engine;

namespace {

// EXPECT is used because the ASSERT macros return without a value and so only work in void
// functions. On a parse error the test is marked failed and goes on with the document as it is.
JsonDocument Parsed(const std::string& text) {
    JsonDocument doc;
    std::string error;
    EXPECT_TRUE(JsonDocument::Parse(text, doc, &error)) << text << ": " << error;
    return doc;
}

// The type of out selects the range that is checked; the result tells whether the number fitted.
template <class T>
NumberFit Read(const char* text, T& out, WholeFloats wf = WholeFloats::Accept) {
    JsonDocument doc = Parsed(text);
    return doc.Root().ReadNumber(out, wf);
}

}  // namespace

TEST(JsonDocument, BadTextIsOneMessageAndNeverAnException) {
    struct Case {
        std::string text;
        std::string message;  // the start of the error
    };
    // Lines and columns count from 1, the NUL's offset from 0. In the row with 300 braces the
    // first brace is level 1 at column 1, so level 257 is at 5 + 256 = 261. Those braces are also
    // bad syntax from column 7 on, yet the depth is what gets reported, so it is checked first.
    // The NUL row passes its length of 7, or the string would end at the NUL.
    const Case cases[] = {
        {"{\"a\": ", "syntax error at line 1, column 7"},
        {"[1,\n 2,\n x]", "syntax error at line 3, column 2"},
        {"1e400", "a number too large for a double: '1e400'"},
        {"[-1e400]", "a number too large for a double: '-1e400'"},
        // An integer too long for 64 bits is read as a double; beyond a double it is refused.
        {"1" + std::string(400, '0'), "a number too large for a double: '1000000000"},
        {std::string(100000, '[') + std::string(100000, ']'),
         "nested deeper than 256 levels at line 1, column 257"},
        {"{\"a\":" + std::string(300, '{'), "nested deeper than 256 levels at line 1, column 261"},
        {std::string("[1]\0[2]", 7), "a NUL byte at offset 3"},
        {"", "syntax error at line 1, column 1"},
        {"[1] [2]", "syntax error at line 1, column 5"},
        {"\"\xff\"", "syntax error"},
    };
    for (const Case& c : cases) {
        JsonDocument doc;
        std::string error;
        EXPECT_FALSE(JsonDocument::Parse(c.text, doc, &error)) << c.message;
        // Searching backwards from position 0 can only match at the start, so this means "begins
        // with".
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_LT(error.size(), 300u) << "the message quotes no more than a token's start";
        EXPECT_TRUE(doc.Root().IsNull());
    }
}

// 256 levels pass, one fewer than the smallest depth refused above. Brackets inside a string are
// not levels, and the escaped quote must not end the string early, or the brackets would be
// miscounted.
TEST(JsonDocument, NestingUpToTheLimitParsesAndBracketsInStringsDoNotCount) {
    const std::string deepest = std::string(256, '[') + std::string(256, ']');
    JsonDocument doc;
    std::string error;
    EXPECT_TRUE(JsonDocument::Parse(deepest, doc, &error)) << error;
    EXPECT_TRUE(JsonDocument::Parse("[\"" + std::string(1000, '[') + "\\\"\"]", doc, &error))
        << error;
    EXPECT_EQ(doc.Root()[0].GetString(), std::string(1000, '[') + "\"");
    // The last argument replaces the default limit: three levels against two.
    EXPECT_FALSE(JsonDocument::Parse("[[[1]]]", doc, &error, 2));
}

TEST(JsonValue, IntegersAreWholeAndInTheirTypesRangeNeverWrapped) {
    struct Case {
        const char* text;
        NumberFit asInt;
        NumberFit asUint8;
        NumberFit asInt64;
    };
    // The pairs sit on either side of each limit: 2147483647 and 2147483648 for int, and 2^63, one
    // past the largest int64. A number written as a float, such as 3.0 or 1e3, counts as an
    // integer if it is whole. A quoted number is still a string.
    const Case cases[] = {
        {"7", NumberFit::Ok, NumberFit::Ok, NumberFit::Ok},
        {"-1", NumberFit::Ok, NumberFit::OutOfRange, NumberFit::Ok},
        {"256", NumberFit::Ok, NumberFit::OutOfRange, NumberFit::Ok},
        {"2147483647", NumberFit::Ok, NumberFit::OutOfRange, NumberFit::Ok},
        {"2147483648", NumberFit::OutOfRange, NumberFit::OutOfRange, NumberFit::Ok},
        {"-2147483649", NumberFit::OutOfRange, NumberFit::OutOfRange, NumberFit::Ok},
        {"9223372036854775808", NumberFit::OutOfRange, NumberFit::OutOfRange,
         NumberFit::OutOfRange},
        {"3.0", NumberFit::Ok, NumberFit::Ok, NumberFit::Ok},
        {"1e3", NumberFit::Ok, NumberFit::OutOfRange, NumberFit::Ok},
        {"3.5", NumberFit::NotWhole, NumberFit::NotWhole, NumberFit::NotWhole},
        {"2147483648.0", NumberFit::OutOfRange, NumberFit::OutOfRange, NumberFit::Ok},
        {"9.3e18", NumberFit::OutOfRange, NumberFit::OutOfRange, NumberFit::OutOfRange},
        {"1e300", NumberFit::OutOfRange, NumberFit::OutOfRange, NumberFit::OutOfRange},
        {"\"3\"", NumberFit::NotANumber, NumberFit::NotANumber, NumberFit::NotANumber},
        {"true", NumberFit::NotANumber, NumberFit::NotANumber, NumberFit::NotANumber},
    };
    for (const Case& c : cases) {
        // Start values that no row produces, so a write on a refused read would be noticed.
        int i = -99;
        std::uint8_t u = 99;
        std::int64_t l = -99;
        EXPECT_EQ(Read(c.text, i), c.asInt) << c.text;
        EXPECT_EQ(Read(c.text, u), c.asUint8) << c.text;
        EXPECT_EQ(Read(c.text, l), c.asInt64) << c.text;
        if (c.asInt != NumberFit::Ok) { EXPECT_EQ(i, -99) << "untouched: " << c.text; }
    }
    int i = 0;
    EXPECT_EQ(Read("-2147483648", i), NumberFit::Ok);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // have type int.
    EXPECT_EQ(i, -2147483647 - 1);
    // With Refuse, the way the number is written decides: 3.0 is turned down although its value is
    // whole.
    EXPECT_EQ(Read("3.0", i, WholeFloats::Refuse), NumberFit::NotWhole);
    EXPECT_EQ(Read("3", i, WholeFloats::Refuse), NumberFit::Ok);
    std::uint64_t big = 0;
    // This value must not pass through a double, which would round it up to 2^64.
    EXPECT_EQ(Read("18446744073709551615", big), NumberFit::Ok);
    EXPECT_EQ(big, UINT64_MAX);
}

TEST(JsonValue, AFloatTakesOnlyWhatRoundsToAFiniteFloat) {
    struct Case {
        const char* text;
        NumberFit asFloat;
        NumberFit asDouble;
    };
    // What counts is the value after rounding to float. 3.4028235e38 is slightly above FLT_MAX as
    // a double but rounds down to it, so a plain comparison in double would wrongly refuse it;
    // 3.4028236e38 lies past the halfway point and rounds to infinity.
    const Case cases[] = {
        {"0.5", NumberFit::Ok, NumberFit::Ok},
        {"2", NumberFit::Ok, NumberFit::Ok},
        {"3.4028235e38", NumberFit::Ok, NumberFit::Ok},  // FLT_MAX as written
        {"-3.4028235e38", NumberFit::Ok, NumberFit::Ok},
        {"3.4028236e38", NumberFit::OutOfRange, NumberFit::Ok},  // rounds to infinity
        {"1e39", NumberFit::OutOfRange, NumberFit::Ok},
        {"-1e39", NumberFit::OutOfRange, NumberFit::Ok},
        {"1e300", NumberFit::OutOfRange, NumberFit::Ok},
        {"1e-50", NumberFit::Ok, NumberFit::Ok},  // underflows to zero, which is finite
        {"null", NumberFit::NotANumber, NumberFit::NotANumber},
    };
    for (const Case& c : cases) {
        float f = 9;
        double d = 9;
        EXPECT_EQ(Read(c.text, f), c.asFloat) << c.text;
        EXPECT_EQ(Read(c.text, d), c.asDouble) << c.text;
        if (c.asFloat != NumberFit::Ok) { EXPECT_EQ(f, 9.0f) << c.text; }
    }
}

TEST(JsonValue, DescribeShowsTheStartOfAValueWithoutWalkingAllOfIt) {
    // Within the parse limit, but a recursive writer over a long list of these would still do
    // all the work; the description stops once it has enough.
    std::string wide = "[";
    // The comma goes before every element but the first, giving 20000 nested lists of four levels
    // each.
    for (int i = 0; i < 20000; ++i) wide += std::string(i ? "," : "") + "[[[[1]]]]";
    wide += "]";
    JsonDocument doc = Parsed(wide);
    // Twelve characters of the value are kept and the dots come on top of the limit.
    EXPECT_EQ(doc.Root().Describe(12), "[[[[[1]]]],[...");
    // Members come out sorted by key, without spaces, and the line break is escaped again.
    EXPECT_EQ(Parsed(R"({"b": [1, 2.5, "x\n"], "a": null})").Root().Describe(100),
              R"({"a":null,"b":[1,2.5,"x\n"]})");
    // The limit counts bytes: the quote and one two-byte character make 3, and a second would make
    // 5, so the cut falls before it.
    EXPECT_EQ(Parsed("\"\xc3\xa9\xc3\xa9\xc3\xa9\"").Root().Describe(4), "\"\xc3\xa9...")
        << "cut on a character boundary";
    // A value that refers to nothing is described differently from a JSON null.
    EXPECT_EQ(JsonValue().Describe(10), "nothing");
}

// A failed lookup gives a value that does not exist but can still be asked, so lookups can be
// chained without a check at each step. Wrong kinds, missing keys and indices past the end all end
// this way.
TEST(JsonValue, AccessorsOfTheWrongKindGiveEmptyAnswers) {
    JsonDocument doc = Parsed(R"({"list": [1, {"k": true}], "s": "text"})");
    JsonValue root = doc.Root();
    EXPECT_TRUE(root.IsObject());
    EXPECT_EQ(root.Size(), 2u);
    EXPECT_TRUE(root.Find("list")[1].Find("k").GetBool());
    EXPECT_FALSE(root.Find("missing").Exists());
    EXPECT_FALSE(root.Find("list")[2].Exists());
    EXPECT_FALSE(root.Find("s")[0].Exists());
    EXPECT_EQ(root.Find("list").GetString(), "");
    EXPECT_EQ(root.Find("s").Find("x").TypeName(), std::string("nothing"));
    ASSERT_EQ(root.Members().size(), 2u);
    EXPECT_EQ(root.Members()[0].first, "list");
}

// The writer places commas and colons itself; the caller gives a key before each value inside an
// object. Keys keep the order of the calls, z before a, where a parsed document lists them sorted.
TEST(JsonWriter, WritesCompactJsonInTheOrderGiven) {
    JsonWriter w;
    w.BeginObject();
    w.Key("z");
    w.Int(-3);
    w.Key("a");
    w.BeginArray();
    w.Uint(18446744073709551615u);
    w.Double(0.1);
    // JSON has no infinity, so it is written as null.
    w.Double(1.0 / 0.0);
    w.Bool(true);
    w.Null();
    w.EndArray();
    w.Key("s\"");
    // The byte ff is not valid UTF-8 and is replaced by U+FFFD, the three bytes ef bf bd, which
    // keeps the output valid.
    w.String("\xff\n");
    w.Key("e");
    w.BeginObject();
    w.EndObject();
    w.EndObject();
    EXPECT_EQ(w.Text(),
              "{\"z\":-3,\"a\":[18446744073709551615,0.1,null,true,null],\"s\\\"\":\"\xef\xbf\xbd\\n\","
              "\"e\":{}}");
}

namespace {
// Keys and names in messages: plain ones as they are, the rest escaped as in JSON and cut.
TEST(JsonMessages, CutForMessageEscapesAndCutsOnlyWhatNeedsIt) {
    struct Case {
        std::string text;
        std::size_t maxChars;
        std::string expected;
    };
    // Text of exactly maxChars is left whole: eight letters pass at 8, while nine become eight and
    // the dots, so a result can be three longer than the limit. Quotes, backslashes and line
    // breaks are escaped; the byte 7f and multi-byte characters pass unchanged.
    const Case cases[] = {
        {"m_optionDebug", 80, "m_optionDebug"},
        {"", 80, ""},
        {"a b/c~", 80, "a b/c~"},
        {"line\nbreak", 80, "line\\nbreak"},
        {"say \"hi\"", 80, "say \\\"hi\\\""},
        {"back\\slash", 80, "back\\\\slash"},
        {"tab\there", 80, "tab\\there"},
        {"\x7f", 80, "\x7f"},
        {"\xd0\xbd\xd0\xb5\xd1\x82", 80, "\xd0\xbd\xd0\xb5\xd1\x82"},
        {"abcdefgh", 8, "abcdefgh"},
        {"abcdefghi", 8, "abcdefgh..."},
        {std::string(300, 'k'), 80, std::string(80, 'k') + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::CutForMessage(c.text, c.maxChars), c.expected) << c.text;
}
}  // namespace
