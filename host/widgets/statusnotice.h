#pragma once
// A screen's notice in the host's status bar: a warning sign and one line of text, with an
// optional link that runs a handler. The screen's own layout stays as it is; the notice stands
// in the main window's status bar (when the main form is a QMainWindow) until it is cleared or
// its owner goes. A menu's passing hint covers it for a moment and it comes back after.
//
// The line is cut at the bar's right edge rather than widening the window; the tooltip holds
// the notice's details whole. Without a status bar to stand in (no main window) the notice is
// kept and shown nowhere: Text() still tells what it says.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "base/errors.h"

class QLabel;
class QWidget;

namespace imq::widgets {

class IMQ_EXPORT TStatusNotice : public QObject {
  Q_OBJECT
 public:
  // name: the object name of the notice's widget in the status bar; its label is "lbl" and the
  // name without its first three letters ("panAviso": "lblAviso").
  explicit TStatusNotice(QString name);
  ~TStatusNotice() override;

  // Shows text (its details in tooltip) with the link after it, when linkText is not empty.
  // An empty text clears the notice.
  void Show(const QString& text, const QString& tooltip = {}, const QString& linkText = {});
  void Clear() { Show({}); }
  QString Text() const { return text_; }
  QString Tooltip() const { return tooltip_; }
  // The widget in the status bar, or null while none shows.
  QWidget* Widget() const { return panel_; }

  // Runs, through the host's exception handler, when the link is clicked.
  std::function<void()> OnLink;

 private:
  void place();

  QString name_;
  QString text_, tooltip_, link_;
  QPointer<QWidget> panel_;  // owned by the status bar
  QLabel* label_ = nullptr;
};

}  // namespace imq::widgets
