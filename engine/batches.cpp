#include "engine/batches.h"

namespace imq::engine {

void Batches::cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao) {
  if (!boSet_) return;
  if (pipelined_) {
    pipeline_.post(cdsImportacao);
    return;
  }
  pipeline_.finish();
  engine::cdsImportacaoAfterPost(cdsImportacao, server_, boSet_);
}

void Batches::beginLines() {
  lines_ = 1;
  boSet_ = false;
  pipelined_ = true;
}

bool Batches::lineRead() {
  boSet_ = false;
  if (lines_ < kBatchLines) {
    ++lines_;
    return false;
  }
  lines_ = 1;
  return true;
}

void Batches::sendRest(dataset::TClientDataSet& cdsImportacao) {
  endLines();
  boSet_ = true;
  if (HasPendingRow(cdsImportacao)) cdsImportacao.Post();
  pipeline_.finish();  // a run whose last rows went with the last batch
}

}  // namespace imq::engine
