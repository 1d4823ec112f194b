/*
 * Keeps a fixed-size panel centred on the widget it is given. The constructor builds the panel,
 * installs it as an event filter on that parent and places it once; after that, each resize or
 * show of the parent places it again.
 */
#include "host/widgets/busyindicator.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "host/widgets/uitext.h"

namespace imq::widgets {

BusyIndicator::BusyIndicator(QWidget* over, const QString& caption) : QFrame(over) {
  setObjectName(QString::fromLatin1(kObjectName));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 8);
  layout->setSpacing(4);
  label_ = new QLabel(caption, this);
  label_->setFont(boldFont());
  label_->setAlignment(Qt::AlignCenter);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);  // no known end: the bar runs back and forth
  bar_->setTextVisible(false);
  bar_->setFixedHeight(12);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  // The size must be set before the first placement, which centres by width and height.
  setFixedSize(200, 52);
  over->installEventFilter(this);
  placeOverParent();
}

QString BusyIndicator::caption() const {
  return label_->text();
}

bool BusyIndicator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    placeOverParent();
  return QFrame::eventFilter(watched, event);
}

void BusyIndicator::placeOverParent() {
  auto* over = parentWidget();
  if (!over) return;
  QPoint centre = over->rect().center();
  // A 400 by 300 parent has its centre at (199, 149), which puts the panel's corner at (99, 123).
  move(centre.x() - width() / 2, centre.y() - height() / 2);
  raise();
}

}  // namespace imq::widgets
