#pragma once
// The host's search button: a flat glyph button that belongs to an edit. After its click the
// keyboard focus goes back to that edit, so the user can go on typing there.

#include <QPointer>

#include "host/widgets/buttonflat.h"

namespace imq::widgets {

class IMQ_EXPORT TBtnPesquisa : public TButtonFlat {
  Q_OBJECT
 public:
  // Starts with the search glyph (two images, 16 x 16 each).
  TBtnPesquisa(QWidget* parent, const QString& name);

  void SetAssociate(QWidget* control) { associate_ = control; }
  QWidget* Associate() const { return associate_; }

 private:
  void returnFocus();
  QPointer<QWidget> associate_;
};

}  // namespace imq::widgets
