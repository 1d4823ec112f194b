/*
 * Builds the two record sets' columns in the constructor and keeps a pointer to every field, so
 * users reach a column without a lookup by name. The columns of cdsImportacao come from the shared
 * kQuoteFields table; those of cdsMedia are declared here.
 */
#include "engine/quoterecordsets.h"

#include <string>

#include "dataset/quotefields.h"

namespace imq::engine {

using dataset::TFieldType;

namespace {

// cdsImportacao's fields are the quote fields that the server stores and the packets carry.
dataset::TClientDataSet& withQuoteFields(dataset::TClientDataSet& cds) {
  for (const auto& field : dataset::kQuoteFields)
    cds.AddField(std::string(field.name), field.type, field.size);
  return cds;
}

}  // namespace

// Members are initialised in the order the struct declares them: the record sets first, then the
// pointers. The first pointer's initializer declares all the fields of cdsImportacao, so it must
// stay ahead of the FieldByName calls. The pointers also rely on later AddField calls not moving
// earlier fields.
QuoteRecordSets::QuoteRecordSets()
    : cdsImportacaoCDNEGOPAPEL(&withQuoteFields(cdsImportacao).FieldByName("CDNEGOPAPEL")),
      cdsImportacaoNMEMIPAPEL(&cdsImportacao.FieldByName("NMEMIPAPEL")),
      cdsImportacaoANETLBOV(&cdsImportacao.FieldByName("ANETLBOV")),
      cdsImportacaoMEETLBOV(&cdsImportacao.FieldByName("MEETLBOV")),
      cdsImportacaoDIETLBOV(&cdsImportacao.FieldByName("DIETLBOV")),
      cdsImportacaoBIETLBOV(&cdsImportacao.FieldByName("BIETLBOV")),
      cdsImportacaoSEETLBOV(&cdsImportacao.FieldByName("SEETLBOV")),
      cdsImportacaoTRETLBOV(&cdsImportacao.FieldByName("TRETLBOV")),
      cdsImportacaoVRMEDPAPEL(&cdsImportacao.FieldByName("VRMEDPAPEL")),
      cdsImportacaoVRULTPAPEL(&cdsImportacao.FieldByName("VRULTPAPEL")),
      cdsMediaCDNEGOPAPEL(&cdsMedia.AddField("CDNEGOPAPEL", TFieldType::ftString, 12)),
      cdsMediaNRREG(&cdsMedia.AddField("NRREG", TFieldType::ftInteger)),
      cdsMediaVRTOTAL(&cdsMedia.AddField("VRTOTAL", TFieldType::ftFloat)),
      cdsMediaANETLBOV(&cdsMedia.AddField("ANETLBOV", TFieldType::ftString, 4)),
      cdsMediaMEETLBOV(&cdsMedia.AddField("MEETLBOV", TFieldType::ftString, 4)),
      cdsMediaDIETLBOV(&cdsMedia.AddField("DIETLBOV", TFieldType::ftString, 4)),
      cdsMediaVRMEDIA(&cdsMedia.AddField("VRMEDIA", TFieldType::ftFloat)) {}

}  // namespace imq::engine
