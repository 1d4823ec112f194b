/*
 * Extends a tool button with a code page 1252 caption, a glyph strip, a hint and its own click
 * signal. The setters keep the raw values for the getters and pass converted ones to Qt. Caption
 * and glyph changes both end in updateStyle, which picks the layout from what is present.
 */
#include "host/widgets/buttonflat.h"

#include <QPainter>
#include <QStyleOptionToolButton>

#include "host/widgets/glyphs.h"
#include "host/widgets/uitext.h"

namespace imq::widgets {

TButtonFlat::TButtonFlat(QWidget* parent, const QString& name) : QToolButton(parent) {
  setObjectName(name);
  setFont(formFont());
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  updateStyle();
  // A user's press arrives through clicked, while Click() emits OnClick directly and so bypasses
  // the enabled state.
  connect(this, &QToolButton::clicked, this, &TButtonFlat::OnClick);
}

void TButtonFlat::SetCaption(std::string_view caption) {
  caption_ = std::string(caption);
  setText(fromCp1252(caption_));
  updateStyle();
}

void TButtonFlat::SetFlat(bool flat) {
  setAutoRaise(flat);
  update();
}

void TButtonFlat::SetGlyph(const QImage& strip, int numGlyphs) {
  glyph_ = strip;
  numGlyphs_ = strip.isNull() ? 0 : numGlyphs;
  setIcon(iconFromGlyph(strip, numGlyphs));
  // A non-null strip needs numGlyphs of at least 1, as it divides the width: 32 by 16 with 2
  // images gives 16 by 16.
  if (!strip.isNull()) setIconSize(QSize(strip.width() / numGlyphs, strip.height()));
  updateStyle();
}

void TButtonFlat::SetHint(std::string_view hint) {
  hint_ = std::string(hint);
  updateToolTip();
}

std::string TButtonFlat::Hint() const {
  return hint_;
}

void TButtonFlat::SetShowHint(bool show) {
  showHint_ = show;
  updateToolTip();
}

void TButtonFlat::Click() {
  emit OnClick();
}

void TButtonFlat::updateStyle() {
  bool hasText = !caption_.empty();
  bool hasIcon = !glyph_.isNull();
  setToolButtonStyle(hasText && hasIcon ? Qt::ToolButtonTextBesideIcon
                     : hasIcon          ? Qt::ToolButtonIconOnly
                                        : Qt::ToolButtonTextOnly);
}

void TButtonFlat::updateToolTip() {
  setToolTip(showHint_ ? fromCp1252(hint_) : QString());
}

void TButtonFlat::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  // A flat button at rest keeps a light outline, so that it still reads as a button.
  if (!autoRaise() || underMouse() || isDown()) return;
  QPainter p(this);
  QColor line = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid);
  p.setPen(line);
  // The one-pixel pen draws one pixel beyond the given size, so the rectangle shrinks to keep its
  // right and bottom lines inside.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace imq::widgets
