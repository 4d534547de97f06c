/*
 * Checks how plain structs are written as JSON text by engine::ToJson and read back by
 * engine::FromJson. A struct lists its members in a jsonFields tuple, or has them listed from
 * outside through engine::RecordFields, and the tuple's order is the order of the output. Reading
 * merges into an existing record: members the text leaves out keep their values. It is also all or
 * nothing, so most failure cases start from a record with known values and expect it back
 * unchanged, with an error naming the place or the cause.
 */
#include "engine/store/JsonRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Save {
    int lvl = 0;
    std::string name;
    int money = 0;

    // Declaring the constructor below removes the implicit default one, which the tests need for
    // records they read into.
    Save() = default;
    Save(int l, std::string n, int m) : lvl(l), name(std::move(n)), money(m) {}
    bool operator==(const Save&) const = default;

    // Static, so the list is neither stored in each record nor compared by operator==.
    static constexpr auto jsonFields =
        std::make_tuple(engine::Field("lvl", &Save::lvl), engine::Field("name", &Save::name),
                        engine::Field("money", &Save::money));
};

// One member for each kind of number rule. The defaults of speed and enabled are not zero, so a
// value left alone can be told from one that was cleared.
struct Tuning {
    float speed = 1.5f;
    bool enabled = true;
    double weight = 0.0;
    int64_t big = 0;
    unsigned char small = 0;

    static constexpr auto jsonFields = std::make_tuple(
        engine::Field("speed", &Tuning::speed), engine::Field("enabled", &Tuning::enabled),
        engine::Field("weight", &Tuning::weight), engine::Field("big", &Tuning::big),
        engine::Field("small", &Tuning::small));
};

struct Item {
    std::string id;
    // The default is 1, not 0, so that an element which omits the count shows whether the
    // initializer was applied.
    int count = 1;
    bool operator==(const Item&) const = default;

    static constexpr auto jsonFields =
        std::make_tuple(engine::Field("id", &Item::id), engine::Field("count", &Item::count));
};

// Covers a record inside a record, an array of records and an array of plain numbers.
struct Inventory {
    Item main;
    std::vector<Item> items;
    std::vector<int> slots;

    static constexpr auto jsonFields = std::make_tuple(engine::Field("main", &Inventory::main),
                                                       engine::Field("items", &Inventory::items),
                                                       engine::Field("slots", &Inventory::slots));
};

// Described from outside, as a type that cannot carry the member would be.
struct Point {
    int x = 0;
    int y = 0;
};

}  // namespace

// A specialization has to be declared in a namespace that encloses engine, so the unnamed
// namespace is closed before it and reopened after. It must also come before the first use of
// Point as a record.
template <>
struct engine::RecordFields<Point> {
    static constexpr auto fields =
        std::make_tuple(engine::Field("x", &Point::x), engine::Field("y", &Point::y));
};

namespace {

// Compares floats by bit pattern, since == would accept 0.0f for -0.0f.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(JsonRecord, WritesCompactTextInDeclarationOrder) {
    const std::string text = engine::ToJson(Save(3, "Ann", 120));
    EXPECT_EQ(text, R"({"lvl":3,"name":"Ann","money":120})");
    EXPECT_EQ(text.size(), 34u);

    EXPECT_EQ(engine::ToJson(Point{-4, 9}), R"({"x":-4,"y":9})");
}

TEST(JsonRecord, SaveRoundTrips) {
    const Save cases[] = {
        {0, "Player", 0},
        {3, "Ann", 120},
        {1, "", -5},
        {INT_MAX, "x", INT_MIN},
    };
    for (const Save& original : cases) {
        const std::string text = engine::ToJson(original);
        // These starting values occur in none of the cases, so a member the reader skipped would
        // show up as a difference.
        Save back(-1, "unset", -1);
        std::string error;
        ASSERT_TRUE(engine::FromJson(text, back, &error)) << text << ": " << error;
        EXPECT_EQ(back, original) << text;
    }
}

TEST(JsonRecord, FloatsAreWrittenShortAndReadBackExactly) {
    // Includes the largest float, the smallest normal one, a subnormal and negative zero, where
    // digits or the sign are easily lost.
    const float values[] = {0.1f,   1.5f,  -2.75f, 3.4028235e38f, 1.17549435e-38f,
                            1e-45f, -0.0f, 7.0f};
    for (float v : values) {
        Tuning t;
        t.speed = v;
        const std::string text = engine::ToJson(t);
        Tuning back;
        back.speed = 123.0f;
        ASSERT_TRUE(engine::FromJson(text, back)) << text;
        EXPECT_EQ(Bits(back.speed), Bits(v)) << text;
    }
    Tuning t;
    // Widened to double, 0.1f would print as 0.10000000149011612. The expected 0.1 shows that the
    // float is written with the digits a float needs.
    t.speed = 0.1f;
    t.weight = 0.1;
    t.big = INT64_MIN;
    // An unsigned char must come out as the number 255, not as a character.
    t.small = 255;
    EXPECT_EQ(
        engine::ToJson(t),
        R"({"speed":0.1,"enabled":true,"weight":0.1,"big":-9223372036854775808,"small":255})");
}

TEST(JsonRecord, EscapesStringsAndReadsThemBackUnchanged) {
    struct Case {
        std::string name;
        std::string json;  // how the name member is written
    };
    // The two strings built with a length hold control bytes; for the one with a zero byte the
    // length is essential, as the text would otherwise end at "nul". Slashes and non-ASCII letters
    // are written as they are.
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"two\nlines\ttab\r", R"("two\nlines\ttab\r")"},
        {std::string("ctl\x01\x1f", 5), R"("ctl\u0001\u001f")"},
        {"Аня ∞", "\"Аня ∞\""},
        {"", R"("")"},
        {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
        {"</script>", R"("</script>")"},
    };
    for (const Case& c : cases) {
        const std::string text = engine::ToJson(Save(1, c.name, 2));
        EXPECT_EQ(text, R"({"lvl":1,"name":)" + c.json + R"(,"money":2})");
        Save back;
        ASSERT_TRUE(engine::FromJson(text, back)) << text;
        EXPECT_EQ(back.name, c.name) << text;
    }
}

TEST(JsonRecord, InvalidUtf8IsReplacedInsteadOfThrowing) {
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string name;
        std::string expected;
    };
    // The B is added separately because a hex escape takes in every hex digit that follows, and
    // "\xffB" would be read as one escape. Each bad byte of the overlong pair is replaced on its
    // own, which gives two replacement characters.
    const Case cases[] = {
        {std::string("A\xff") + "B", "A" + replacement + "B"},
        {"cut \xD0", "cut " + replacement},       // first byte of a two-byte Cyrillic letter
        {"\xC0\xAF", replacement + replacement},  // overlong encoding of '/'
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_NO_THROW(text = engine::ToJson(Save(0, c.name, 0)));
        Save back;
        ASSERT_TRUE(engine::FromJson(text, back)) << text;
        EXPECT_EQ(back.name, c.expected);
    }
}

TEST(JsonRecord, MissingMembersKeepTheirValuesAndUnknownOnesAreIgnored) {
    struct Case {
        const char* text;
        Save expected;
    };
    // All cases start from 5, "Bob", 7. Names match by case and only at their own level: neither
    // "LVL" nor the "lvl" nested inside "extra" touches lvl.
    const Case cases[] = {
        {R"({})", {5, "Bob", 7}},
        {R"({"lvl":9})", {9, "Bob", 7}},
        {R"({"money":0,"name":"Eve"})", {5, "Eve", 0}},
        {R"({"zzz":null,"lvl":1,"extra":{"deep":[1,{"lvl":2}]},"name":"X","money":2,"LVL":8})",
         {1, "X", 2}},
        {" \n\t{ \"lvl\" : 4 }\n", {4, "Bob", 7}},
    };
    for (const Case& c : cases) {
        Save s(5, "Bob", 7);
        std::string error;
        EXPECT_TRUE(engine::FromJson(c.text, s, &error)) << c.text << ": " << error;
        EXPECT_EQ(s, c.expected) << c.text;
    }
}

TEST(JsonRecord, MalformedTextFailsAndLeavesTheRecordUnchanged) {
    // The last case is nine characters of good JSON followed by a zero byte. The explicit length
    // keeps that byte in the string, and it must count as trailing junk, not as the end of the
    // text.
    const std::string cases[] = {
        "",
        "   ",
        "{",
        R"({"lvl":1,})",
        R"({"lvl":1}x)",
        R"({"lvl":1}{"lvl":2})",
        R"({'lvl':1})",
        R"({"lvl":NaN})",
        R"({"lvl":01})",
        "{\"name\":\"A\xff\"}",       // invalid UTF-8 inside a string
        "{\"name\":\"two\nlines\"}",  // raw control character in a string
        std::string("{\"lvl\":1}\0", 10),
    };
    for (const std::string& text : cases) {
        Save s(5, "Bob", 7);
        std::string error;
        // Starts as true so that the check for false cannot pass on the initial value.
        bool ok = true;
        ASSERT_NO_THROW(ok = engine::FromJson(text, s, &error)) << text;
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(s, Save(5, "Bob", 7)) << text;
        EXPECT_NE(error.find("not valid JSON"), std::string::npos) << text << ": " << error;
    }
}

TEST(JsonRecord, WrongTypesFailWithThePathAndChangeNothing) {
    struct Case {
        const char* text;
        const char* where;  // expected in the message
    };
    // For an int member the way a number is written matters: 3.0 and 1e3 are refused although
    // their values are whole. 2147483648 is one past INT_MAX, and 18446744073709551615 is the
    // largest unsigned 64-bit value, which a careless conversion would turn into -1.
    const Case cases[] = {
        {R"({"lvl":"3"})", "/lvl"},
        {R"({"lvl":3.5})", "/lvl"},
        {R"({"lvl":3.0})", "/lvl"},
        {R"({"lvl":1e3})", "/lvl"},
        {R"({"lvl":true})", "/lvl"},
        {R"({"lvl":null})", "/lvl"},
        {R"({"lvl":[3]})", "/lvl"},
        {R"({"money":2147483648})", "/money"},
        {R"({"money":-2147483649})", "/money"},
        {R"({"money":18446744073709551615})", "/money"},
        {R"({"name":5})", "/name"},
        {R"({"name":null})", "/name"},
        // The good member before the bad one is not applied either.
        {R"({"lvl":4,"name":{"first":"A"}})", "/name"},
        {R"([])", "top level"},
        {R"("Ann")", "top level"},
        {R"(null)", "top level"},
    };
    for (const Case& c : cases) {
        Save s(5, "Bob", 7);
        std::string error;
        EXPECT_FALSE(engine::FromJson(c.text, s, &error)) << c.text;
        EXPECT_EQ(s, Save(5, "Bob", 7)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << ": " << error;
    }
    Save s;
    EXPECT_FALSE(engine::FromJson(R"({"lvl":"3"})", s, nullptr));  // no message wanted
}

TEST(JsonRecord, NumberRulesPerMemberType) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The largest float is about 3.40282347e38, and values round to infinity from about
    // 3.40282357e38. So 3.4028235e38 is slightly above the maximum yet rounds down to it and is
    // accepted, while 3.4028236e38 is refused. A plain comparison with FLT_MAX would reject both.
    // The integer cases sit at the limits of their types: 255 fits an unsigned char, 256 and -1 do
    // not.
    const Case cases[] = {
        {R"({"speed":2})", true},  // an integer is a fine float
        {R"({"speed":-0.5e2})", true},
        {R"({"speed":1e39})", false},          // beyond float
        {R"({"speed":3.4028235e38})", true},   // FLT_MAX as written
        {R"({"speed":3.4028236e38})", false},  // past the point where it rounds to infinity
        {R"({"speed":1e400})", false},
        {R"({"speed":"1"})", false},
        {R"({"enabled":false})", true},
        {R"({"enabled":1})", false},
        {R"({"enabled":"true"})", false},
        {R"({"weight":1e300})", true},
        {R"({"big":9223372036854775807})", true},
        {R"({"big":9223372036854775808})", false},
        {R"({"small":255})", true},
        {R"({"small":256})", false},
        {R"({"small":-1})", false},
    };
    for (const Case& c : cases) {
        Tuning t;
        EXPECT_EQ(engine::FromJson(c.text, t), c.ok) << c.text;
    }
    Tuning t;
    ASSERT_TRUE(engine::FromJson(R"({"speed":2,"weight":-3,"big":-7,"small":200})", t));
    EXPECT_EQ(t.speed, 2.0f);
    EXPECT_EQ(t.weight, -3.0);
    EXPECT_EQ(t.big, -7);
    EXPECT_EQ(t.small, 200);
}

TEST(JsonRecord, NonFiniteFloatsAreWrittenAsNullAndDoNotReadBack) {
    Tuning t;
    // JSON has no way to write infinity or NaN. The writer puts null in their place and the reader
    // refuses null for a number, so such a record can be written but not loaded again.
    t.speed = std::numeric_limits<float>::infinity();
    t.weight = std::nan("");
    const std::string text = engine::ToJson(t);
    EXPECT_EQ(text, R"({"speed":null,"enabled":true,"weight":null,"big":0,"small":0})");
    Tuning back;
    EXPECT_FALSE(engine::FromJson(text, back));
    EXPECT_EQ(back.speed, 1.5f);
}

TEST(JsonRecord, NestedRecordsAndArrays) {
    Inventory inv;
    inv.main = {"sword", 1};
    inv.items = {{"ball", 3}, {"coin", 120}};
    inv.slots = {4, -1, 0};
    const std::string text = engine::ToJson(inv);
    EXPECT_EQ(text, R"({"main":{"id":"sword","count":1},"items":[{"id":"ball","count":3},)"
                    R"({"id":"coin","count":120}],"slots":[4,-1,0]})");

    Inventory back;
    // An old element is put in first to show that reading replaces the array and does not append
    // to it.
    back.items = {{"old", 9}};
    ASSERT_TRUE(engine::FromJson(text, back));
    EXPECT_EQ(back.main, inv.main);
    EXPECT_EQ(back.items, inv.items);
    EXPECT_EQ(back.slots, inv.slots);

    // An array replaces the whole member; an element that omits a member gets the default,
    // and a nested record keeps what the text does not mention.
    ASSERT_TRUE(engine::FromJson(R"({"main":{"count":5},"items":[{"id":"a"},{}]})", back));
    // main keeps "sword" because the text gives only its count. Array elements start afresh: "a"
    // gets the default count of 1, not the 3 that "ball" had at the same index.
    EXPECT_EQ(back.main, (Item{"sword", 5}));
    EXPECT_EQ(back.items, (std::vector<Item>{{"a", 1}, {"", 1}}));

    std::string error;
    const Inventory before = back;
    // The path counts elements from zero, so the second one is /items/1. The first element is
    // good, but it must not be kept either.
    EXPECT_FALSE(engine::FromJson(R"({"items":[{"id":"a"},{"count":"x"}]})", back, &error));
    EXPECT_NE(error.find("/items/1/count"), std::string::npos) << error;
    EXPECT_EQ(back.items, before.items);
    // An object is no array even if its keys look like indexes, and below an empty array is no
    // record.
    EXPECT_FALSE(engine::FromJson(R"({"slots":{"0":1}})", back, &error));
    EXPECT_NE(error.find("/slots"), std::string::npos) << error;
    EXPECT_FALSE(engine::FromJson(R"({"main":[]})", back, &error));
    EXPECT_NE(error.find("/main"), std::string::npos) << error;
}

TEST(JsonRecord, ErrorMessagesStayShort) {
    const std::string longName(10000, 'n');
    Save s;
    std::string error;
    // The bad value is ten thousand characters long, so the message can only quote a piece of it.
    EXPECT_FALSE(engine::FromJson(R"({"lvl":")" + longName + R"("})", s, &error));
    EXPECT_LT(error.size(), 200u) << error;
    error.clear();
    EXPECT_FALSE(engine::FromJson(R"({"name":")" + longName, s, &error));  // unterminated
    EXPECT_LT(error.size(), 300u) << error;
}

}  // namespace

TEST(JsonRecord, HostileTextFailsWithOneShortMessageAndChangesNothing) {
    struct Case {
        std::string text;
        const char* message;  // a part of the error
    };
    // The first case goes past the nesting limit and already fails as JSON. The second, with 200
    // brackets, stays under 256, so it parses and then fails on the type of name, quoting only the
    // start of the value. In the fourth, the long name is valid and the error must point at lvl
    // without repeating the name.
    const Case cases[] = {
        // The message once showed the whole bad value, recursively: a stack overflow.
        {R"({"name": )" + std::string(50000, '[') + std::string(50000, ']') + "}",
         "not valid JSON: nested deeper than 256 levels"},
        {R"({"name": )" + std::string(200, '[') + std::string(200, ']') + "}",
         "at /name: expected a string, found array [[[[[["},
        {R"({"money": 1e400})", "not valid JSON: a number too large for a double"},
        {R"({"name": ")" + std::string(100000, 'x') + R"(", "lvl": "1"})", "at /lvl"},
        {R"({"name": [")" + std::string(100000, 'x') + R"("]})", "found array [\"xxxx"},
    };
    for (const Case& c : cases) {
        Save s(5, "Bob", 7);
        std::string error;
        EXPECT_FALSE(engine::FromJson(c.text, s, &error)) << c.message;
        EXPECT_EQ(s, Save(5, "Bob", 7)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The bound holds for inputs of up to about 100000 characters, so the length of a message
        // does not grow with the text.
        EXPECT_LT(error.size(), 300u) << error;
    }
}
