#pragma once
// The change posting bound to cdsImportacao's AfterPost and BeforeDelete: while boSet is true it
// sends the whole change log as one change packet through SetDadosEtl and merges it, with the
// hourglass cursor and the busy animation on while it works and restored on every path.

#include "dataset/clientdataset.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::engine {

void cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao,
                            serverlink::IRdmImpBovespa& server, bool boSet);

}  // namespace imq::engine
