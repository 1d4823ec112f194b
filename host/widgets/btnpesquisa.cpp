#include "host/widgets/btnpesquisa.h"

#include "host/widgets/glyphs.h"

namespace imq::widgets {

TBtnPesquisa::TBtnPesquisa(QWidget* parent, const QString& name) : TButtonFlat(parent, name) {
  SetGlyph(searchGlyph(), 2);
  // Queued behind the handlers of the click, which may open a dialog first.
  connect(this, &TButtonFlat::OnClick, this, &TBtnPesquisa::returnFocus, Qt::QueuedConnection);
}

void TBtnPesquisa::returnFocus() {
  if (associate_ && associate_->isEnabled() && associate_->isVisible()) associate_->setFocus();
}

}  // namespace imq::widgets
