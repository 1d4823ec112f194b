/*
 * Builds a notice panel in the main window's status bar when there is text to show, and deletes it
 * when the text becomes empty. Show records the text first and then asks place for the panel, so
 * the stored values hold even when no main window exists. Later calls refill the same panel. The
 * status bar owns the panel and may delete it first, which is why panel_ is a QPointer; the two
 * label pointers are valid only while panel_ is not null.
 */
#include "host/widgets/statusnotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

#include "host/core/hostui.h"
#include "host/widgets/guarded.h"

namespace imq::widgets {

namespace {

// Lines of text, each cut with an ellipsis at the right edge, however narrow it is made.
class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignored makes the layout disregard the label's width hint, so a long text can't push the
    // window wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
  }
  void setFullText(const QString& text) {
    full_ = text;
    setAccessibleName(text);  // what a screen reader reads, and a test, whole
    elide();
  }
  // A zero minimum width lets the layout shrink the label below the width of its text; the height
  // still follows the font and the lines.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

 private:
  void elide() {
    // Cutting starts from full_ each time, so text lost in a narrow window returns when it widens.
    // Each line is cut by itself, which keeps a short first line whole beside a long second one.
    QStringList lines = full_.split(QLatin1Char('\n'));
    for (QString& line : lines)
      line = fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, width()));
    setText(lines.join(QLatin1Char('\n')));
  }
  QString full_;
};

}  // namespace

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
    // The labels went with the panel as its children. Unlike panel_, these plain pointers don't
    // reset themselves.
    textLabel_ = nullptr;
    linkLabel_ = nullptr;
    return;
  }
  place();
  if (!panel_) return;
  // The cast holds because place creates textLabel_ as an ElidedLabel and nothing else assigns
  // one.
  static_cast<ElidedLabel*>(textLabel_)->setFullText(text_);
  // The link text is escaped so that characters such as < or & show as typed in this rich text
  // label. The address is a fixed word, since the click handler ignores it.
  linkLabel_->setText(QStringLiteral("<a href=\"link\">%1</a>").arg(link_.toHtmlEscaped()));
  linkLabel_->setVisible(!link_.isEmpty());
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
  row->setSpacing(6);
  auto* sign = new QLabel(panel);
  const int size = panel->style()->pixelMetric(QStyle::PM_SmallIconSize);
  sign->setPixmap(panel->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
  row->addWidget(sign);
  // The text gives way to the link: a long notice is cut, never the link, and the window never
  // widens for it.
  textLabel_ = new ElidedLabel(panel);
  textLabel_->setObjectName(QStringLiteral("lbl") + name_.mid(3));
  row->addWidget(textLabel_, 1);
  linkLabel_ = new QLabel(panel);
  linkLabel_->setObjectName(QStringLiteral("lnk") + name_.mid(3));
  linkLabel_->setTextFormat(Qt::RichText);
  linkLabel_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  row->addWidget(linkLabel_);
  connect(linkLabel_, &QLabel::linkActivated, this, [this] {
    // OnLink is read at the click, so it may be set or replaced after the notice is shown.
    if (OnLink) runGuarded(OnLink);
  });
  window->statusBar()->addWidget(panel, 1);
  panel->show();
  panel_ = panel;
}

}  // namespace imq::widgets
