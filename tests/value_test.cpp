/*
 * Checks platform::Value and the containers it holds by building small values and comparing their
 * text form, equality, numeric reads and storage sharing with expected results. Much of the
 * checking goes through textForm(), so a change to its format also breaks the tests on insertion
 * order and on nested copies. The tests share no state and can run in any order.
 */
#include "platform/services/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Bytes;
using platform::Dictionary;
using platform::List;
using platform::Text;
using platform::Value;

TEST(Value, TextFormOfCollections) {
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {Dictionary{}, "[:]"},
      {List{}, "[]"},
      {Dictionary{{"timestamp", Value::u64(1000)}, {"state", Value::text("IDLE")}},
       R"(["timestamp": 1000, "state": "IDLE"])"},
      {List{Value::i32(-3), Value::f32(-9.5f), Value::f32(12.0f), Value::boolean(true)},
       "[-3, -9.5, 12.0, true]"},
      {List{Dictionary{{"a", List{}}}, Dictionary{}}, R"([["a": []], [:]])"},
      {platform::bytesOf({0x0a, 0xff, 0x00}), "<0aff00>"},
      {Value::text("say \"hi\"\n"), R"("say \"hi\"\n")"},
      {Value::text(""), R"("")"},
      {Value::text("\\a\tb\rc\x01\x1f\x7f\xc3\xa9"), "\"\\\\a\\tb\\rc\\u{1}\\u{1f}\x7f\xc3\xa9\""},
      {Dictionary{{"k\"ey", Value::text("\"")}}, R"(["k\"ey": "\""])"},
      {Bytes(), "<>"},
      {Value(), "nil"},
      {Value::f64(0.1), "0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.textForm(), c.text);
}

// Plain characters are copied eight at a time; a character that needs an escape is found
// wherever it stands in such a group, and characters that need none stay as they are.
TEST(Value, TextFormEscapesAtEveryPosition) {
  const std::pair<char, std::string_view> cases[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"},    {'\x01', "\\u{1}"}, {'\x1f', "\\u{1f}"},
      {' ', " "},    {'!', "!"},     {'\x7f', "\x7f"}, {'\x80', "\x80"},   {'\xff', "\xff"},
  };
  for (const auto& [c, escaped] : cases) {
    // Eighteen characters make two full groups of eight and a remainder of two, so the special
    // character visits both groups, their boundaries and the tail. With a newline at 5, the
    // expected text is five a's, the escape, then twelve a's.
    for (std::size_t at = 0; at < 18; ++at) {
      std::string text(18, 'a');
      text[at] = c;
      const std::string expected =
          "\"" + std::string(at, 'a') + std::string(escaped) + std::string(17 - at, 'a') + "\"";
      // Printed as a number because several cases are control or non-ASCII bytes.
      EXPECT_EQ(Value::text(text).textForm(), expected) << int(c) << " at " << at;
    }
  }
}

TEST(Value, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
  Dictionary d{{"b", Value::i32(1)}, {"a", Value::i32(2)}};
  // The key exists, so its value changes but "b" stays ahead of "a"; the new key "c" goes last.
  d.set("b", Value::i32(3));
  d.set("c", Value::i32(4));
  EXPECT_EQ(d.textForm(), R"(["b": 3, "a": 2, "c": 4])");
  EXPECT_TRUE(d.erase("a"));
  EXPECT_FALSE(d.erase("a"));
  EXPECT_EQ(d.textForm(), R"(["b": 3, "c": 4])");
  // Equality ignores the order of entries.
  EXPECT_EQ(d, (Dictionary{{"c", Value::i32(4)}, {"b", Value::i32(3)}}));
}

TEST(Value, NumericReadsConvertAnyNumberOnly) {
  EXPECT_EQ(Value::u32(50).int64Value(), 50);
  EXPECT_EQ(Value::f32(-9.75f).int64Value(), -9);
  EXPECT_EQ(Value::boolean(true).int64Value(), 1);
  // 1e300 exceeds the 64-bit range and clamps to the maximum, and NaN reads as 0; a bare cast of
  // either would be undefined behaviour.
  EXPECT_EQ(Value::f64(1e300).int64Value(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Value::f64(std::nan("")).int64Value(), 0);
  EXPECT_EQ(Value::i32(25).floatValue(), 25.0f);
  // Text is not parsed, even when it spells a number.
  EXPECT_FALSE(Value::text("40").int64Value());
  EXPECT_FALSE(Value().floatValue());
  EXPECT_FALSE(Value(List{}).int64Value());
  EXPECT_FALSE(Value(platform::bytesOf({1})).floatValue());
}

TEST(Value, KindIsPartOfEquality) {
  // The same number in another width or signedness is unequal.
  EXPECT_NE(Value::i32(1), Value::u32(1));
  EXPECT_NE(Value::i64(1), Value::i32(1));
  EXPECT_EQ(Value::f32(1.5f), Value::f32(1.5f));
}

TEST(Value, CopiesOfCollectionsAreIndependentAndTextIsShared) {
  Text t("shared text");
  Dictionary original{{"k", t}};
  Dictionary copy = original;
  copy.set("k", Value::i32(1));
  EXPECT_EQ(*original.find("k")->text(), t);
  // Equal content alone would not prove sharing, so storage is compared too.
  EXPECT_TRUE(original.find("k")->text()->sharesStorageWith(t));

  // The write goes through two levels, list then dictionary, so a copy that separated only the
  // outer list would change nested as well.
  Value nested = List{Dictionary{{"x", Value::i32(1)}}};
  Value nestedCopy = nested;
  (*nestedCopy.list())[0].dictionary()->set("x", Value::i32(2));
  EXPECT_EQ(nested.textForm(), R"([["x": 1]])");
  EXPECT_EQ(nestedCopy.textForm(), R"([["x": 2]])");
}

TEST(Value, DeepCopyOfTextOwnsItsStorage) {
  Text t("abc");
  Text deep = Text::copyOf(t);
  EXPECT_EQ(deep, t);
  EXPECT_FALSE(deep.sharesStorageWith(t));
}
