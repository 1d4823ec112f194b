#pragma once
// A window of rows under a header, for what a screen lists (the recent runs of an import): a
// line of note above the table, the table (read only, whole rows selected), and the buttons
// to read the rows afresh and to close. Not modal: the screen goes on while it is open. Marked
// rows carry a warning sign in their first cell and are drawn in the warning colour.
//
// Texts are Unicode here; the screen converts its own at the boundary.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "base/errors.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace imq::widgets {

class IMQ_EXPORT TTableWindow : public QDialog {
  Q_OBJECT
 public:
  // name: the window's object name; its table is "grd" + name without its first three letters
  // ("frmHistorico": "grdHistorico").
  TTableWindow(QWidget* parent, const QString& name, const QString& caption);

  struct Row {
    QStringList cells;
    bool marked = false;
    QString tooltip;  // of the whole row; empty: none
  };
  // The columns' titles; the columns listed in rightAligned line up on the right (counts).
  void SetColumns(const QStringList& titles, const std::vector<int>& rightAligned = {});
  // The rows, replacing those shown; an empty list leaves the table empty under its header.
  void SetRows(const std::vector<Row>& rows);
  // The line above the table; empty hides it.
  void SetNote(const QString& note);
  QString Note() const;
  // The first call widens the window to show its columns whole, as far as the screen it is on
  // allows, and makes it tall enough for a dozen rows; later calls leave it as the user sized it.
  void FitToContents();
  // While false the refresh button is disabled (the screen cannot ask now).
  void SetRefreshEnabled(bool enabled);

  QTableWidget* Table() const { return table_; }
  QPushButton* RefreshButton() const { return refresh_; }

  // Runs, through the host's exception handler, when the refresh button is clicked.
  std::function<void()> OnRefresh;

 private:
  QLabel* note_;
  QTableWidget* table_;
  QPushButton* refresh_;
  std::vector<int> rightAligned_;
  bool fitted_ = false;
};

}  // namespace imq::widgets
