/*
 * Gives the dataset tests a common set of fields, a lookup key and a short way to fill rows. The
 * declare functions only add fields, so a set still has to be opened, by CreateDataSet or SetData,
 * before addMedia can insert into it. addMedia writes the count, total and mean, so it needs a set
 * made by declareMedia.
 */
#pragma once
// The two record sets of the import, declared as the screen declares them, for the tests.

#include "dataset/clientdataset.h"

namespace imq::dataset::testing {

// Key values must be given in this order, with the day before the month and the year last, unlike
// the declarations below.
inline constexpr const char* kQuoteKey = "CDNEGOPAPEL;DIETLBOV;MEETLBOV;ANETLBOV";

inline void declareImportacao(TClientDataSet& ds) {
  ds.AddField("CDNEGOPAPEL", TFieldType::ftString, 12);
  ds.AddField("NMEMIPAPEL", TFieldType::ftString, 12);
  ds.AddField("ANETLBOV", TFieldType::ftString, 4);
  ds.AddField("MEETLBOV", TFieldType::ftString, 4);
  ds.AddField("DIETLBOV", TFieldType::ftString, 4);
  ds.AddField("BIETLBOV", TFieldType::ftString, 6);
  ds.AddField("SEETLBOV", TFieldType::ftString, 6);
  ds.AddField("TRETLBOV", TFieldType::ftString, 6);
  ds.AddField("VRMEDPAPEL", TFieldType::ftFloat);
  ds.AddField("VRULTPAPEL", TFieldType::ftFloat);
}

inline void declareMedia(TClientDataSet& ds) {
  ds.AddField("CDNEGOPAPEL", TFieldType::ftString, 12);
  ds.AddField("NRREG", TFieldType::ftInteger);
  ds.AddField("VRTOTAL", TFieldType::ftFloat);
  ds.AddField("ANETLBOV", TFieldType::ftString, 4);
  ds.AddField("MEETLBOV", TFieldType::ftString, 4);
  ds.AddField("DIETLBOV", TFieldType::ftString, 4);
  ds.AddField("VRMEDIA", TFieldType::ftFloat);
}

// Inserts and posts a cdsMedia row.
inline void addMedia(TClientDataSet& ds, std::string_view code, std::string_view day,
                     std::string_view month, std::string_view year, int count, double total) {
  ds.Insert();
  ds.FieldByName("CDNEGOPAPEL").SetAsString(code);
  ds.FieldByName("DIETLBOV").SetAsString(day);
  ds.FieldByName("MEETLBOV").SetAsString(month);
  ds.FieldByName("ANETLBOV").SetAsString(year);
  ds.FieldByName("NRREG").SetAsInteger(count);
  ds.FieldByName("VRTOTAL").SetAsFloat(total);
  // The mean is derived, so a total of 50 over 2 lines stores 25. The count must not be 0.
  ds.FieldByName("VRMEDIA").SetAsFloat(total / count);
  ds.Post();
}

}  // namespace imq::dataset::testing
