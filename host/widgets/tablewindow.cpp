/*
 * Lays out a non-modal dialog with a note, a read-only table and two buttons, and fills and sizes
 * it on request. SetColumns comes first, because SetRows fills as many cells as there are columns
 * and uses the alignment list kept from that call. FitToContents belongs after both: it measures
 * the contents once and ignores later calls. If it had to wrap the last column, the table's word
 * wrap stays on, and later SetRows calls adjust the row heights to it.
 */
#include "host/widgets/tablewindow.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/translate.h"
#include "host/widgets/guarded.h"
#include "host/widgets/uitext.h"

namespace imq::widgets {

namespace {
// The warning colour of marked rows: a dark red that reads on the light table.
const QColor kMarkedColour(0xA0, 0x10, 0x10);
}  // namespace

TTableWindow::TTableWindow(QWidget* parent, const QString& name, const QString& caption)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  setModal(false);
  setSizeGripEnabled(true);

  auto* column = new QVBoxLayout(this);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("lblNota"));
  note_->setWordWrap(true);
  note_->hide();
  column->addWidget(note_);

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("grd") + name.mid(3));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  // The last column fills the spare width, so its section size is not what its text needs;
  // FitToContents switches this off while it measures.
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(table_, 1);

  auto* buttons = new QDialogButtonBox(this);
  refresh_ = buttons->addButton(fromCp1252(imq::tr("TTableWindow", "Atualizar")),
                                QDialogButtonBox::ActionRole);
  refresh_->setObjectName(QStringLiteral("btnAtualizar"));
  QPushButton* close = buttons->addButton(fromCp1252(imq::tr("TTableWindow", "Fechar")),
                                          QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("btnFechar"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connectHandler(refresh_, &QPushButton::clicked, this, [this] {
    // The handler is looked up at each click, so OnRefresh may be assigned after construction, and
    // a click without one does nothing.
    if (OnRefresh) OnRefresh();
  });
  column->addWidget(buttons);
  resize(900, 320);
}

void TTableWindow::SetColumns(const QStringList& titles, const std::vector<int>& rightAligned) {
  table_->setColumnCount(static_cast<int>(titles.size()));
  table_->setHorizontalHeaderLabels(titles);
  rightAligned_ = rightAligned;
  for (int c : rightAligned_)
    if (QTableWidgetItem* h = table_->horizontalHeaderItem(c))
      h->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TTableWindow::SetRows(const std::vector<Row>& rows) {
  table_->setRowCount(static_cast<int>(rows.size()));
  const QIcon sign = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const Row& row = rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < table_->columnCount(); ++c) {
      // A row may be shorter or longer than the header: with three columns, two cells leave the
      // third blank, and a fourth cell is not shown.
      auto* item = new QTableWidgetItem(c < row.cells.size() ? row.cells[c] : QString());
      const bool right =
          std::find(rightAligned_.begin(), rightAligned_.end(), c) != rightAligned_.end();
      item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      if (row.marked) {
        item->setForeground(QBrush(kMarkedColour));
        if (c == 0) item->setIcon(sign);
      }
      if (!row.tooltip.isEmpty()) item->setToolTip(row.tooltip);
      // The table takes ownership of the item and deletes the one it replaces at this position.
      table_->setItem(r, c, item);
    }
  }
  table_->resizeColumnsToContents();
  // Wrapping is on only after FitToContents had to narrow the last column. Without this, fresh
  // long texts would stay in rows too low for their lines.
  if (table_->wordWrap()) table_->resizeRowsToContents();
  table_->setCurrentIndex(QModelIndex());  // no cell stands out before the user picks one
}

void TTableWindow::FitToContents() {
  if (fitted_) return;
  // Set before measuring, so a call made on an empty table uses up the one fit.
  fitted_ = true;
  QHeaderView* header = table_->horizontalHeader();
  const int columns = table_->columnCount();
  // What each column needs for its texts whole (the last one too, unstretched).
  header->setStretchLastSection(false);
  table_->resizeColumnsToContents();
  std::vector<int> needs;
  for (int c = 0; c < columns; ++c) needs.push_back(header->sectionSize(c));
  header->setStretchLastSection(true);
  auto wanted = [&](int c) { return needs[static_cast<std::size_t>(c)]; };
  int contents = 0;
  for (int c = 0; c < columns; ++c) contents += wanted(c);
  const QMargins outer = layout()->contentsMargins();
  // Width that isn't column: the table's frame on both sides, the dialog's margins, and room for a
  // vertical scroll bar whether or not one is showing.
  const int chrome = 2 * table_->frameWidth() + outer.left() + outer.right() +
                     table_->verticalScrollBar()->sizeHint().width();
  // This size stands in when the window has no screen to ask. Nine tenths of its width gives a
  // limit of 1440.
  QRect room(0, 0, 1600, 1000);
  if (const QScreen* screen = this->screen()) room = screen->availableGeometry();
  const int most = room.width() * 9 / 10;
  int width = contents + chrome;
  if (width > most && columns > 0) {
    // The last column (the longest texts) takes what is left, its lines wrapped.
    const int others = contents - wanted(columns - 1);
    // With a limit of 1440, chrome of 40 and columns needing 200, 300 and 1500, the wanted width
    // is 2040. The others take 500, so the last gets 1440 - 40 - 500 = 900 and the window comes to
    // 1440. When the other columns leave too little, the last keeps its title's width and the
    // window may pass the limit.
    const int last = std::max(header->sectionSizeHint(columns - 1), most - chrome - others);
    table_->setWordWrap(true);
    header->resizeSection(columns - 1, last);
    // Row heights depend on the column width through the wrapping, so this has to follow
    // resizeSection and precede the summing of heights below.
    table_->resizeRowsToContents();
    width = others + last + chrome;
  }
  int rowsHeight = 0;
  // At most twelve rows count towards the height; further rows are reached by scrolling.
  for (int r = 0; r < std::min(table_->rowCount(), 12); ++r) rowsHeight += table_->rowHeight(r);
  // The window's height less the table's stands for what surrounds the table, such as the note and
  // the buttons. The table's own parts are then added back at the size wanted.
  int height = this->height() - table_->height() + header->height() + 2 * table_->frameWidth() +
               rowsHeight + table_->horizontalScrollBar()->sizeHint().height();
  height = std::min(height, room.height() * 9 / 10);
  // The fit only enlarges: a window still at the constructor's 900 by 320 keeps at least that,
  // even for a small table.
  resize(std::max(width, this->width()), std::max(height, this->height()));
}

void TTableWindow::SetNote(const QString& note) {
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

QString TTableWindow::Note() const {
  return note_->text();
}

void TTableWindow::SetRefreshEnabled(bool enabled) {
  refresh_->setEnabled(enabled);
}

}  // namespace imq::widgets
