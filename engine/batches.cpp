#include "engine/batches.h"

namespace imq::engine {

void Batches::cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao) {
  if (!boSet_) return;
  // Posts come at the top of a quote line, before it is aggregated, and at the end: the
  // change log holds the changes of every line done.
  if (pipelined_) {
    pipeline_.post(cdsImportacao, linesDone_);
    return;
  }
  pipeline_.finish();
  engine::cdsImportacaoAfterPost(cdsImportacao, server_, boSet_);
  pipeline_.confirm(linesDone_);
}

void Batches::beginLines() {
  lines_ = 1;
  linesDone_ = 0;
  pipeline_.confirm(0);
  boSet_ = false;
  pipelined_ = true;
}

bool Batches::lineRead() {
  ++linesDone_;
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
