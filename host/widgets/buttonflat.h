#pragma once
// The host's flat button: a caption and/or a glyph, the form's font, a hint, and a click.
// Click() runs the click handlers whatever the enabled state, as a click made from code does;
// the user can only press an enabled button.

#include <QImage>
#include <QToolButton>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace imq::widgets {

class IMQ_EXPORT TButtonFlat : public QToolButton {
  Q_OBJECT
 public:
  TButtonFlat(QWidget* parent, const QString& name);

  // Caption in code page 1252; compared byte for byte by the screens.
  void SetCaption(std::string_view caption);
  const std::string& Caption() const { return caption_; }

  void SetFlat(bool flat);
  bool Flat() const { return autoRaise(); }

  // A strip of numGlyphs square images (see glyphs.h).
  void SetGlyph(const QImage& strip, int numGlyphs);
  const QImage& Glyph() const { return glyph_; }
  int NumGlyphs() const { return numGlyphs_; }

  void SetHint(std::string_view hint);  // code page 1252
  std::string Hint() const;
  void SetShowHint(bool show);
  bool ShowHint() const { return showHint_; }

  // A click from code: emits Click even while disabled.
  void Click();

 signals:
  // The click event: the user's press of an enabled button, or Click().
  void OnClick();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateStyle();
  void updateToolTip();

  std::string caption_;
  std::string hint_;
  bool showHint_ = true;
  QImage glyph_;
  int numGlyphs_ = 0;
};

}  // namespace imq::widgets
