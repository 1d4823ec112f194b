#pragma once
// The import's two record sets with their declared fields and field components:
// cdsImportacao (server-backed: one row per ticker and day) and cdsMedia (local running totals).

#include "dataset/clientdataset.h"

namespace imq::engine {

// Key field list shared by both record sets' lookups.
inline constexpr const char* kQuoteKeyFields = "CDNEGOPAPEL;DIETLBOV;MEETLBOV;ANETLBOV";

struct QuoteRecordSets {
  QuoteRecordSets();  // declares the fields; both record sets start closed
  QuoteRecordSets(const QuoteRecordSets&) = delete;
  QuoteRecordSets& operator=(const QuoteRecordSets&) = delete;

  dataset::TClientDataSet cdsImportacao{"cdsImportacao"};
  dataset::TClientDataSet cdsMedia{"cdsMedia"};

  // Field components of cdsImportacao, in declared order.
  dataset::TField* cdsImportacaoCDNEGOPAPEL;
  dataset::TField* cdsImportacaoNMEMIPAPEL;
  dataset::TField* cdsImportacaoANETLBOV;
  dataset::TField* cdsImportacaoMEETLBOV;
  dataset::TField* cdsImportacaoDIETLBOV;
  dataset::TField* cdsImportacaoBIETLBOV;
  dataset::TField* cdsImportacaoSEETLBOV;
  dataset::TField* cdsImportacaoTRETLBOV;
  dataset::TField* cdsImportacaoVRMEDPAPEL;
  dataset::TField* cdsImportacaoVRULTPAPEL;

  // Field components of cdsMedia, in declared order.
  dataset::TField* cdsMediaCDNEGOPAPEL;
  dataset::TField* cdsMediaNRREG;
  dataset::TField* cdsMediaVRTOTAL;
  dataset::TField* cdsMediaANETLBOV;
  dataset::TField* cdsMediaMEETLBOV;
  dataset::TField* cdsMediaDIETLBOV;
  dataset::TField* cdsMediaVRMEDIA;
};

}  // namespace imq::engine
