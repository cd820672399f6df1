/*
 * Checks how values received over IPC become the platform's dictionaries and values, and how the
 * IPC dictionary stores and compares its entries. Conversion works through nested dictionaries and
 * keeps their order.
 */
#include "platform/services/ipc.h"

#include <gtest/gtest.h>

using platform::Dictionary;
using platform::IpcDictionary;
using platform::IpcValue;
using platform::Value;

TEST(IpcValue, DictionaryConvertsIntoPlatformDictionaryInOrder) {
  // Covers each kind of value, with a null and an empty dictionary nested inside, so that neither
  // gets lost on the way.
  const IpcValue event = IpcDictionary{
      {"kKeyMetricID", IpcValue::int64(3952132)},
      {"kKeyPayload", IpcValue::data(platform::bytesOf({0x08, 0x00, 0xff}))},
      {"inner", IpcDictionary{{"n", IpcValue::int64(-1)}, {"none", IpcValue()}}},
      {"empty", IpcDictionary{}},
  };
  const std::optional<Dictionary> dict = platform::toPlatformDictionary(event);
  ASSERT_TRUE(dict.has_value());
  EXPECT_EQ(
      dict->textForm(),
      R"(["kKeyMetricID": 3952132, "kKeyPayload": <0800ff>, "inner": ["n": -1, "none": nil], )"
      R"("empty": [:]])");
  // Integers arrive as signed 64-bit numbers.
  EXPECT_EQ(*dict->find("kKeyMetricID"), Value::i64(3952132));
  EXPECT_EQ(dict->find("inner")->dictionary()->find("n")->kind(), Value::Kind::Int64);
}

TEST(IpcValue, AnythingButADictionaryGivesNoDictionary) {
  for (const IpcValue& v : {IpcValue(), IpcValue::int64(7), IpcValue::data(platform::Bytes("x"))}) {
    EXPECT_FALSE(platform::toPlatformDictionary(v).has_value());
  }
  // A single value still converts by itself; just the dictionary conversion insists on a
  // dictionary.
  EXPECT_EQ(platform::toPlatformValue(IpcValue::int64(-7)), Value::i64(-7));
  EXPECT_TRUE(platform::toPlatformValue(IpcValue()).isNull());
}

TEST(IpcDictionary, SetReplacesInPlaceAndEqualityFollowsOrderAndKind) {
  IpcDictionary d{{"a", IpcValue::int64(1)}, {"b", IpcValue::int64(2)}};
  d.set("a", IpcValue::int64(3));
  EXPECT_EQ(d.size(), 2u);
  // Replacing "a" keeps its place at the front instead of moving it to the end.
  EXPECT_EQ(d.begin()->key, "a");
  EXPECT_EQ(*d.find("a"), IpcValue::int64(3));
  EXPECT_EQ(d.find("c"), nullptr);

  const IpcDictionary same{{"a", IpcValue::int64(3)}, {"b", IpcValue::int64(2)}};
  const IpcDictionary reordered{{"b", IpcValue::int64(2)}, {"a", IpcValue::int64(3)}};
  EXPECT_EQ(IpcValue(d), IpcValue(same));
  EXPECT_NE(IpcValue(d), IpcValue(reordered));
  // Zero and empty data are values, distinct from null.
  EXPECT_NE(IpcValue::int64(0), IpcValue());
  EXPECT_NE(IpcValue::data(platform::Bytes("")), IpcValue());
}
