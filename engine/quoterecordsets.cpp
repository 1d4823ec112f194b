#include "engine/quoterecordsets.h"

namespace imq::engine {

using dataset::TFieldType;

QuoteRecordSets::QuoteRecordSets()
    : cdsImportacaoCDNEGOPAPEL(&cdsImportacao.AddField("CDNEGOPAPEL", TFieldType::ftString, 12)),
      cdsImportacaoNMEMIPAPEL(&cdsImportacao.AddField("NMEMIPAPEL", TFieldType::ftString, 12)),
      cdsImportacaoANETLBOV(&cdsImportacao.AddField("ANETLBOV", TFieldType::ftString, 4)),
      cdsImportacaoMEETLBOV(&cdsImportacao.AddField("MEETLBOV", TFieldType::ftString, 4)),
      cdsImportacaoDIETLBOV(&cdsImportacao.AddField("DIETLBOV", TFieldType::ftString, 4)),
      cdsImportacaoBIETLBOV(&cdsImportacao.AddField("BIETLBOV", TFieldType::ftString, 6)),
      cdsImportacaoSEETLBOV(&cdsImportacao.AddField("SEETLBOV", TFieldType::ftString, 6)),
      cdsImportacaoTRETLBOV(&cdsImportacao.AddField("TRETLBOV", TFieldType::ftString, 6)),
      cdsImportacaoVRMEDPAPEL(&cdsImportacao.AddField("VRMEDPAPEL", TFieldType::ftFloat)),
      cdsImportacaoVRULTPAPEL(&cdsImportacao.AddField("VRULTPAPEL", TFieldType::ftFloat)),
      cdsMediaCDNEGOPAPEL(&cdsMedia.AddField("CDNEGOPAPEL", TFieldType::ftString, 12)),
      cdsMediaNRREG(&cdsMedia.AddField("NRREG", TFieldType::ftInteger)),
      cdsMediaVRTOTAL(&cdsMedia.AddField("VRTOTAL", TFieldType::ftFloat)),
      cdsMediaANETLBOV(&cdsMedia.AddField("ANETLBOV", TFieldType::ftString, 4)),
      cdsMediaMEETLBOV(&cdsMedia.AddField("MEETLBOV", TFieldType::ftString, 4)),
      cdsMediaDIETLBOV(&cdsMedia.AddField("DIETLBOV", TFieldType::ftString, 4)),
      cdsMediaVRMEDIA(&cdsMedia.AddField("VRMEDIA", TFieldType::ftFloat)) {}

}  // namespace imq::engine
