// The per-technology aggregates: lists of rows that the decoder fills from the nested lists of
// the records and that the screens show row by row. Every list starts with one placeholder row,
// so a screen has something to show before its first metric arrives.
#pragma once

#include <vector>

#include "platform/services/value.h"

// One row: the entries of one element of a record's list.
using Row = platform::Dictionary;
using RowList = std::vector<Row>;

// {"Come Back Later": "Come Back Later"}, the first row of every list of LTE, UMTS and GSM.
RowList placeholderRows();
// {"Come back later": "Come back later"} (lower-case b), the first row of the lists of Common.
RowList comeBackLaterPlaceholder();
// The parameter names of the selection/reselection records, each mapped to "".
platform::Dictionary lteSelReselTemplate();
platform::Dictionary umtsSelReselTemplate();

struct LTE {
  platform::Dictionary SelReselCellInfo = lteSelReselTemplate();
  RowList EutraNbrs = placeholderRows();
  RowList RsrpRsrqSinr = placeholderRows();
  RowList TxPower = placeholderRows();
  RowList EutraNbrsMeas = placeholderRows();
  RowList UtraNbrsMeas = placeholderRows();
  RowList GeraNbrsMeas = placeholderRows();
  RowList CAStatusList = placeholderRows();
  RowList MMCommonInfo = placeholderRows();
  platform::Value IMSI = platform::Value::text("Come Back Later");

  friend bool operator==(const LTE&, const LTE&) = default;
};

struct UMTS {
  RowList rXInfo = placeholderRows();
  RowList TxPower = placeholderRows();
  platform::Dictionary SelReselCellInfo = umtsSelReselTemplate();
  RowList eUtraNbrs = placeholderRows();
  RowList utraNbrs = placeholderRows();
  RowList geraNbrs = placeholderRows();
  RowList eUtraNbrMeas = placeholderRows();
  RowList utraNbrMeas = placeholderRows();
  RowList geraNbrMeas = placeholderRows();

  friend bool operator==(const UMTS&, const UMTS&) = default;
};

struct GSM {
  RowList eUtraNbrMeas = placeholderRows();
  RowList utraNbrMeas = placeholderRows();
  RowList geraNbrMeas = placeholderRows();

  friend bool operator==(const GSM&, const GSM&) = default;
};

struct Common {
  RowList activeBearer = comeBackLaterPlaceholder();
  RowList simContents = comeBackLaterPlaceholder();

  friend bool operator==(const Common&, const Common&) = default;
};
