#include "host/widgets/statusnotice.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QStyle>

#include "host/core/hostui.h"
#include "host/widgets/guarded.h"

namespace imq::widgets {

TStatusNotice::TStatusNotice(QString name) : name_(std::move(name)) {}

TStatusNotice::~TStatusNotice() {
  delete panel_.data();
}

void TStatusNotice::Show(const QString& text, const QString& tooltip, const QString& linkText) {
  text_ = text;
  tooltip_ = text.isEmpty() ? QString() : tooltip;
  link_ = text.isEmpty() ? QString() : linkText;
  if (text_.isEmpty()) {
    delete panel_.data();
    label_ = nullptr;
    return;
  }
  place();
  if (!panel_) return;
  QString html = text_.toHtmlEscaped();
  if (!link_.isEmpty())
    html += QStringLiteral("&nbsp;&nbsp;<a href=\"link\">%1</a>").arg(link_.toHtmlEscaped());
  label_->setText(html);
  panel_->setToolTip(tooltip_);
}

void TStatusNotice::place() {
  if (panel_) return;
  auto* window = qobject_cast<QMainWindow*>(ApplicationMainForm());
  if (!window) return;
  auto* panel = new QWidget;
  panel->setObjectName(name_);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(4);
  auto* sign = new QLabel(panel);
  const int size = panel->style()->pixelMetric(QStyle::PM_SmallIconSize);
  sign->setPixmap(panel->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
  row->addWidget(sign);
  label_ = new QLabel(panel);
  label_->setObjectName(QStringLiteral("lbl") + name_.mid(3));
  label_->setTextFormat(Qt::RichText);
  label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // A long notice is cut at the bar's edge; it never widens the window.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->setMinimumWidth(0);
  row->addWidget(label_, 1);
  connect(label_, &QLabel::linkActivated, this, [this] {
    if (OnLink) runGuarded(OnLink);
  });
  window->statusBar()->addWidget(panel, 1);
  panel->show();
  panel_ = panel;
}

}  // namespace imq::widgets
