#pragma once
// A screen's notice in the host's status bar: a warning sign and a line or two of text (split
// at "\n"), with an optional link that runs a handler. The screen's own layout stays as it is; the notice stands
// in the main window's status bar (when the main form is a QMainWindow) until it is cleared or
// its owner goes. A menu's passing hint covers it for a moment and it comes back after.
//
// The line is cut with an ellipsis rather than widening the window, the link after it always
// whole; the tooltip holds the notice's details. Without a status bar to stand in (no main window)
// the notice is kept and shown nowhere: Text() still tells what it says.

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
  // name: the object name of the notice's widget in the status bar; its text label is "lbl"
  // and the name without its first three letters ("panAviso": "lblAviso", whose accessible name
  // is the whole text), its link "lnk" and the same ("lnkAviso").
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
  QLabel* textLabel_ = nullptr;
  QLabel* linkLabel_ = nullptr;
};

}  // namespace imq::widgets
