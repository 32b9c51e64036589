#include "framework/ListBox.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDataStream>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "framework/EventGuard.h"

namespace fw {

namespace {

const char* const kRowsMimeType = "application/x-drovana-rows";
const char* const kPlainMimeType = "text/plain";
// A drag within one reorderable list: the model it came from and the rows it carries.
const char* const kReorderMimeType = "application/x-drovana-reorder";

constexpr int kHiddenCount = ListBox::kLastHiddenColumn - ListBox::kFirstHiddenColumn + 1;

// The texts of one row in a single block: the cell count, the end offset of each cell, then the texts
// back to back. A row costs one allocation however many cells it has, which is most of what filling
// and emptying a list of hundreds of thousands of rows costs. No block means every cell is empty.
class RowCells {
 public:
  RowCells() = default;
  // count cells; cell i is texts(i) for i < given, empty after.
  template <typename Text>
  RowCells(int count, int given, Text texts) {
    size_t bytes = 0;
    for (int i = 0; i < given; ++i) bytes += texts(i).size();
    if (bytes > std::numeric_limits<uint32_t>::max()) throw std::length_error("ListBox row");
    block_ = std::make_unique_for_overwrite<char[]>(HeaderSize(count) + bytes);
    const uint32_t n = static_cast<uint32_t>(count);
    std::memcpy(block_.get(), &n, sizeof n);
    char* text = block_.get() + HeaderSize(count);
    uint32_t end = 0;
    for (int i = 0; i < count; ++i) {
      if (i < given) {
        const std::string_view t = texts(i);
        if (!t.empty()) std::memcpy(text + end, t.data(), t.size());
        end += static_cast<uint32_t>(t.size());
      }
      std::memcpy(block_.get() + sizeof n + i * sizeof end, &end, sizeof end);
    }
  }

  int Count() const { return block_ ? static_cast<int>(Read(0)) : 0; }

  std::string_view Get(int i) const {
    const int n = Count();
    if (i >= n) return {};
    const uint32_t begin = i == 0 ? 0 : Read(i);
    return {block_.get() + HeaderSize(n) + begin, Read(i + 1) - begin};
  }

  // Rebuilds the block with cell i replaced, the other cells keeping their texts; a text of the same
  // length (a percent, a size) is written in place.
  void Set(int i, std::string_view text, int count) {
    if (const std::string_view now = Get(i); i < Count() && now.size() == text.size()) {
      if (!text.empty()) std::memcpy(block_.get() + (now.data() - block_.get()), text.data(), text.size());
      return;
    }
    const RowCells& old = *this;
    RowCells next(std::max(count, i + 1), std::max(count, i + 1),
                  [&](int c) { return c == i ? text : old.Get(c); });
    *this = std::move(next);
  }

  // The same texts over another cell count: the first visible ones kept, the hidden ones moved along.
  void Reshape(int oldVisible, int newVisible) {
    const RowCells& old = *this;
    RowCells next(newVisible + kHiddenCount, newVisible + kHiddenCount, [&](int c) -> std::string_view {
      if (c >= newVisible) return old.Get(oldVisible + c - newVisible);
      return c < oldVisible ? old.Get(c) : std::string_view();
    });
    *this = std::move(next);
  }

 private:
  static size_t HeaderSize(int count) { return sizeof(uint32_t) * (1 + static_cast<size_t>(count)); }
  uint32_t Read(int slot) const {
    uint32_t v;
    std::memcpy(&v, block_.get() + slot * sizeof v, sizeof v);
    return v;
  }

  std::unique_ptr<char[]> block_;
};

struct ListRow {
  RowCells cells;      // the visible columns, then the hidden 97, 98 and 99
  uint32_t color = 0;  // 0xRRGGBB, when hasColor
  bool hasColor = false;
  bool selected = false;  // mirrors the view's selection, so asking costs nothing
};

Qt::Alignment ToQt(ListBox::Alignment a) {
  switch (a) {
    case ListBox::AlignCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case ListBox::AlignRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Text items carried by a drag: our own list type keeps items that hold line breaks intact; plain text
// from elsewhere is one item per line.
std::vector<std::string> DecodeTextItems(const QMimeData* data) {
  std::vector<std::string> texts;
  if (data->hasFormat(kRowsMimeType)) {
    QByteArray bytes = data->data(kRowsMimeType);
    QDataStream in(&bytes, QIODevice::ReadOnly);
    QStringList list;
    in >> list;
    for (const QString& s : list) texts.push_back(s.toStdString());
    return texts;
  }
  const QString text = QString::fromUtf8(data->data(kPlainMimeType));
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!line.isEmpty()) texts.push_back(line.toStdString());
  }
  return texts;
}

// Text colours from the model apply to selected rows too, so a coloured row keeps its colour when the
// selection highlight is drawn under it. A cell whose text its column cuts shows the whole text in a
// tooltip.
class ListDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The width a column needs for the cell's text to show whole in a cell of this height.
  int WidthFor(QTableView* view, const QModelIndex& index, int height) const {
    QStyleOptionViewItem cell;
    cell.initFrom(view->viewport());
    cell.widget = view;
    cell.font = view->font();
    cell.rect = QRect(0, 0, view->horizontalHeader()->sectionSize(index.column()), height);
    initStyleOption(&cell, index);
    if (cell.text.isEmpty()) return 0;
    const QStyle* style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    return static_cast<int>(std::ceil(QFontMetricsF(cell.font).horizontalAdvance(cell.text))) + 2 * margin +
           cell.rect.width() - room.width();
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
      QStyleOptionViewItem cell = option;
      initStyleOption(&cell, index);
      if (Cut(cell)) {
        QToolTip::showText(event->globalPos(), cell.text, view->viewport(), option.rect);
        return true;
      }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant v = index.data(Qt::ForegroundRole);
    if (v.canConvert<QColor>()) {
      const QColor c = v.value<QColor>();
      option->palette.setColor(QPalette::Text, c);
      option->palette.setColor(QPalette::HighlightedText, c);
    }
  }

 private:
  // Whether the text is wider than the style gives it: the text's part of the cell less a margin each
  // side, where the style cuts it with "...".
  static bool Cut(const QStyleOptionViewItem& cell) {
    if (cell.text.isEmpty()) return false;
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
    return QFontMetricsF(cell.font).horizontalAdvance(cell.text) > room.width() - 2 * margin;
  }
};

}  // namespace

// Rows live in a plain deque. Appended rows are announced to the view in one batch, when the event loop
// next runs or when an operation needs the view to know them, so filling a long list costs no per-row
// view bookkeeping.
class ListModel final : public QAbstractTableModel {
 public:
  ListModel(ListBox* owner, int columns, QObject* parent)
      : QAbstractTableModel(parent),
        owner_(owner),
        columns_(columns),
        headings_(columns),
        alignments_(columns, ListBox::AlignDefault) {}

  void Detach() { owner_ = nullptr; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : announced_;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : columns_;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= announced_ || index.column() >= columns_) return {};
    const ListRow& r = rows_[index.row()];
    switch (role) {
      case Qt::DisplayRole: {
        const std::string_view text = r.cells.Get(index.column());
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
      }
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(ToQt(alignments_[index.column()]));
      case Qt::ForegroundRole: {
        std::optional<uint32_t> rgb;
        if (owner_ && owner_->CellTextColor) rgb = owner_->CellTextColor(index.row(), index.column());
        if (!rgb && r.hasColor) rgb = r.color;
        if (rgb) return QColor(QRgb(*rgb));
        return {};
      }
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(headings_[section]);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::NoItemFlags;
    if (index.isValid()) {
      f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    }
    if (acceptDrop_ || reorder_) f |= Qt::ItemIsDropEnabled;
    return f;
  }

  QStringList mimeTypes() const override {
    return {QString::fromLatin1(kReorderMimeType), QString::fromLatin1(kRowsMimeType),
            QString::fromLatin1(kPlainMimeType)};
  }

  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    if (!owner_ || (!owner_->DragRow && !reorder_)) return nullptr;
    std::vector<int> rows;
    for (const QModelIndex& i : indexes) {
      if (i.isValid() && i.row() < announced_) rows.push_back(i.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    auto* data = new QMimeData;
    if (reorder_ && !rows.empty()) {
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << static_cast<quint64>(reinterpret_cast<quintptr>(this)) << static_cast<quint32>(rows.size());
      for (int row : rows) out << static_cast<qint32>(row);
      data->setData(kReorderMimeType, bytes);
    }
    QStringList items;
    if (owner_->DragRow) {
      const auto dragRow = owner_->DragRow;
      for (int row : rows) {
        std::string text(rows_[row].cells.Get(0));
        if (dragRow(row, text)) items << QString::fromStdString(text);
      }
    }
    if (!items.isEmpty()) {
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << items;
      data->setData(kRowsMimeType, bytes);
      data->setText(items.join(QLatin1Char('\n')));
    }
    if (data->formats().isEmpty()) {
      delete data;
      return nullptr;
    }
    return data;
  }

  // The rows of a drag that began in this very model; nullopt for anything else.
  std::optional<std::vector<int>> OwnRows(const QMimeData* data) const {
    if (!reorder_ || !data || !data->hasFormat(kReorderMimeType)) return std::nullopt;
    QByteArray bytes = data->data(kReorderMimeType);
    QDataStream in(&bytes, QIODevice::ReadOnly);
    quint64 source = 0;
    quint32 count = 0;
    in >> source >> count;
    if (source != static_cast<quint64>(reinterpret_cast<quintptr>(this))) return std::nullopt;
    std::vector<int> rows;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
      qint32 row = -1;
      in >> row;
      if (in.status() == QDataStream::Ok) rows.push_back(row);
    }
    return rows;
  }

  // Only copies: a move would let the view delete the dragged rows itself.
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

  bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override {
    if (OwnRows(data)) return true;
    // Plain text only: QMimeData::hasText also answers yes for file URLs, which are not text items.
    return acceptDrop_ && data && (data->hasFormat(kRowsMimeType) || data->hasFormat(kPlainMimeType));
  }

  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    if (std::optional<std::vector<int>> own = OwnRows(data)) {
      // Between rows Qt gives the row; on a row, that row as the parent; below the last, neither.
      const int before = row >= 0 ? row : parent.isValid() ? parent.row() : Count();
      if (owner_) owner_->MoveRows(*own, before);
      return true;
    }
    std::vector<std::string> texts = DecodeTextItems(data);
    if (texts.empty()) return false;
    if (owner_ && owner_->DropObject) {
      const auto dropObject = owner_->DropObject;
      dropObject(texts);
    }
    return true;
  }

  // --- storage, used by ListBox ---

  int Count() const { return static_cast<int>(rows_.size()); }
  int Columns() const { return columns_; }
  ListRow& Row(int row) { return rows_[row]; }
  const ListRow& Row(int row) const { return rows_[row]; }
  std::string& Heading(int column) { return headings_[column]; }
  ListBox::Alignment& Alignment(int column) { return alignments_[column]; }
  void SetAcceptDrop(bool accept) { acceptDrop_ = accept; }
  void SetReorder(bool reorder) { reorder_ = reorder; }

  // A row of the given visible cells (missing ones empty, extra ones dropped) and hidden cells.
  ListRow MakeRow(const std::string_view* cells, size_t count, const std::string_view* hidden = nullptr,
                  size_t hiddenCount = 0) const {
    const int visible = std::min(static_cast<int>(count), columns_);
    const int hiddenGiven = static_cast<int>(std::min<size_t>(hiddenCount, kHiddenCount));
    const int given = hiddenGiven > 0 ? columns_ + hiddenGiven : visible;
    ListRow r;
    r.cells = RowCells(columns_ + kHiddenCount, given, [&](int c) -> std::string_view {
      if (c >= columns_) return hidden[c - columns_];
      return c < visible ? cells[c] : std::string_view();
    });
    return r;
  }
  std::string_view Text(int row, int cell) const { return rows_[row].cells.Get(cell); }
  void SetText(int row, int cell, std::string_view text) {
    rows_[row].cells.Set(cell, text, columns_ + kHiddenCount);
  }

  void Append(ListRow row) {
    rows_.push_back(std::move(row));
    if (!flushQueued_) {
      flushQueued_ = true;
      QMetaObject::invokeMethod(
          this, [this] { Flush(); }, Qt::QueuedConnection);
    }
  }

  void Flush() {
    flushQueued_ = false;
    const int n = Count();
    if (n == announced_) return;
    beginInsertRows(QModelIndex(), announced_, n - 1);
    announced_ = n;
    endInsertRows();
  }

  // Callers flush first, so every row is known to the view here.
  void Insert(int at, ListRow row) {
    beginInsertRows(QModelIndex(), at, at);
    rows_.insert(rows_.begin() + at, std::move(row));
    ++announced_;
    endInsertRows();
  }

  void Remove(int at) {
    beginRemoveRows(QModelIndex(), at, at);
    if (rows_[at].selected && owner_) --owner_->selectedCount_;
    rows_.erase(rows_.begin() + at);
    --announced_;
    endRemoveRows();
  }

  // Removes the marked rows in one pass and tells the view once; returns the rows kept, in order, as
  // their old numbers.
  std::vector<int> RemoveMarked(const std::vector<char>& drop) {
    beginResetModel();
    std::vector<int> kept;
    kept.reserve(rows_.size());
    size_t out = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (drop[i]) continue;
      if (out != i) rows_[out] = std::move(rows_[i]);
      ++out;
      kept.push_back(static_cast<int>(i));
    }
    rows_.resize(out);
    announced_ = static_cast<int>(out);
    endResetModel();
    return kept;
  }

  void Clear() {
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    announced_ = 0;
    endResetModel();
  }

  void CellChanged(int row, int column) {
    if (row >= announced_) return;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
  }

  // A cell changed whose text the row's colour may depend on: every cell of the row is drawn again.
  void RowCellsChanged(int row) {
    if (row >= announced_ || columns_ == 0) return;
    emit dataChanged(index(row, 0), index(row, columns_ - 1), {Qt::DisplayRole, Qt::ForegroundRole});
  }

  void RowChanged(int row) {
    if (row >= announced_ || columns_ == 0) return;
    emit dataChanged(index(row, 0), index(row, columns_ - 1), {Qt::ForegroundRole});
  }

  void HeadingsChanged() { emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1); }

  void AlignmentChanged(int column) {
    if (announced_ > 0) emit dataChanged(index(0, column), index(announced_ - 1, column));
  }

  void SetColumns(int n) {
    if (n == columns_) return;
    if (n > columns_) {
      beginInsertColumns(QModelIndex(), columns_, n - 1);
    } else {
      beginRemoveColumns(QModelIndex(), n, columns_ - 1);
    }
    for (ListRow& r : rows_) r.cells.Reshape(columns_, n);
    headings_.resize(n);
    alignments_.resize(n, ListBox::AlignDefault);
    const bool growing = n > columns_;
    columns_ = n;
    if (growing) {
      endInsertColumns();
    } else {
      endRemoveColumns();
    }
  }

  // order[newRow] = oldRow. Persistent indexes (the selection, the current row) follow their rows.
  void Reorder(const std::vector<int>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::deque<ListRow> sorted;
    for (size_t i = 0; i < order.size(); ++i) {
      newRowOf[order[i]] = static_cast<int>(i);
      sorted.push_back(std::move(rows_[order[i]]));
    }
    rows_.swap(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) {
      to << (i.isValid() && i.row() < announced_ ? index(newRowOf[i.row()], i.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

 private:
  ListBox* owner_;
  int columns_;
  int announced_ = 0;
  bool flushQueued_ = false;
  bool acceptDrop_ = false;
  bool reorder_ = false;
  // A deque: a scan inserts each new file at the top of a list that may hold hundreds of thousands.
  std::deque<ListRow> rows_;
  std::vector<std::string> headings_;
  std::vector<ListBox::Alignment> alignments_;
};

// Keys for KeyDown, and drag enabling decided at each press (a list without DragRow keeps the view's
// drag-to-select).
class ListEventFilter final : public QObject {
 public:
  ListEventFilter(ListBox* owner, QTableView* view) : QObject(view), owner_(owner), view_(view) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched == view_) {
      const char key = KeyChar(static_cast<QKeyEvent*>(event));
      if (key != 0 && owner_->KeyDown) {
        const auto keyDown = owner_->KeyDown;
        if (keyDown(key)) return true;
      }
    } else if (event->type() == QEvent::MouseButtonPress && watched == view_->viewport()) {
      view_->setDragEnabled(owner_->DragRow || owner_->EnableDragReorder());
    }
    return false;
  }

 private:
  // The original framework's key codes.
  static char KeyChar(const QKeyEvent* e) {
    switch (e->key()) {
      case Qt::Key_Delete:
      case Qt::Key_Backspace:
        return 127;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return 13;
      case Qt::Key_Escape:
        return 27;
      case Qt::Key_Tab:
        return 9;
      case Qt::Key_Home:
        return 1;
      case Qt::Key_End:
        return 4;
      case Qt::Key_PageUp:
        return 11;
      case Qt::Key_PageDown:
        return 12;
      case Qt::Key_Left:
        return 28;
      case Qt::Key_Right:
        return 29;
      case Qt::Key_Up:
        return 30;
      case Qt::Key_Down:
        return 31;
      default:
        break;
    }
    const QByteArray text = e->text().toUtf8();
    return text.size() == 1 ? text[0] : 0;
  }

  ListBox* owner_;
  QTableView* view_;
};

ListBox::ListBox(Window* window, const std::string& name, int left, int top, int width, int height,
                 int columnCount, bool multipleSelection)
    : Control(window, name, new QTableView(), left, top, width, height),
      view_(static_cast<QTableView*>(Widget())),
      multipleSelection_(multipleSelection) {
  columnCount = std::max(1, columnCount);
  model_ = new ListModel(this, columnCount, view_);
  view_->setModel(model_);
  view_->setItemDelegate(new ListDelegate(view_));
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(multipleSelection ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  view_->setTabKeyNavigation(false);
  view_->setSortingEnabled(false);  // sorting happens only through Sort and heading clicks
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

  // Fixed row heights keep the vertical header from measuring rows.
  QHeaderView* rowsHeader = view_->verticalHeader();
  rowsHeader->hide();
  rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
  rowsHeader->setDefaultSectionSize(view_->fontMetrics().height() + 4);

  QHeaderView* heading = view_->horizontalHeader();
  heading->setSectionsClickable(true);
  heading->setSectionsMovable(false);
  heading->setSectionResizeMode(QHeaderView::Interactive);
  heading->setStretchLastSection(false);
  heading->setHighlightSections(false);
  heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading->setSortIndicatorShown(false);
  heading->hide();                    // the original list had no heading until asked for one
  heading->setMinimumSectionSize(0);  // a width of 0 hides a column, as callers expect
  for (int c = 0; c < columnCount; ++c) heading->resizeSection(c, std::max(10, width / columnCount));

  view_->setDragDropMode(QAbstractItemView::DragDrop);
  view_->setDefaultDropAction(Qt::CopyAction);
  view_->setDropIndicatorShown(false);
  view_->setDragEnabled(false);
  view_->setAcceptDrops(false);
  view_->viewport()->setAcceptDrops(false);

  sortDirections_.assign(columnCount, 1);

  filter_ = new ListEventFilter(this, view_);
  view_->installEventFilter(filter_);
  view_->viewport()->installEventFilter(filter_);

  QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, filter_,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     ApplySelectionDelta(selected, deselected);
                     GuardEvent("ListBox.Change", [this] { HandleSelectionChanged(); });
                   });
  QObject::connect(view_, &QAbstractItemView::doubleClicked, filter_, [this] {
    if (DoubleClick) GuardEvent("ListBox.DoubleClick", std::function<void()>(DoubleClick));
  });
  QObject::connect(heading, &QHeaderView::sectionClicked, filter_, [this](int column) {
    GuardEvent("ListBox.SortColumn", [&] { HandleHeadingClicked(column); });
  });
}

ListBox::~ListBox() {
  // The view outlives this object until the base class deletes it; nothing may call back into us.
  // Deleting the filter also drops every connection made with it as context.
  ++muteChange_;
  model_->Detach();
  delete filter_;
}

// --- columns ---

int ListBox::ColumnCount() const { return model_->Columns(); }

void ListBox::SetColumnCount(int count) {
  count = std::max(1, count);
  Flush();
  const int old = model_->Columns();
  model_->SetColumns(count);
  DropKeys();
  sortDirections_.resize(count, 1);
  for (int c = old; c < count; ++c) view_->horizontalHeader()->resizeSection(c, 80);
  if (sortedColumn_ >= count) SetSortedColumn(-1);
}

void ListBox::SetHeadings(const std::string& tabSeparated) {
  const int n = model_->Columns();
  size_t start = 0;
  for (int c = 0; c < n; ++c) {
    if (start > tabSeparated.size()) {
      model_->Heading(c).clear();
      continue;
    }
    size_t tab = tabSeparated.find('\t', start);
    if (tab == std::string::npos) tab = tabSeparated.size();
    model_->Heading(c) = tabSeparated.substr(start, tab - start);
    start = tab + 1;
  }
  model_->HeadingsChanged();
}

std::string ListBox::Heading(int column) const {
  if (column < 0 || column >= model_->Columns()) throw std::out_of_range("ListBox::Heading");
  return model_->Heading(column);
}

void ListBox::SetHeading(int column, const std::string& text) {
  if (column < 0 || column >= model_->Columns()) throw std::out_of_range("ListBox::SetHeading");
  model_->Heading(column) = text;
  model_->HeadingsChanged();
}

bool ListBox::HasHeading() const { return !view_->horizontalHeader()->isHidden(); }

void ListBox::HasHeading(bool show) { view_->horizontalHeader()->setVisible(show); }

std::string ListBox::ColumnWidths() const {
  std::string out;
  const QHeaderView* heading = view_->horizontalHeader();
  for (int c = 0; c < model_->Columns(); ++c) {
    if (c) out += ',';
    out += std::to_string(heading->sectionSize(c));
  }
  return out;
}

void ListBox::SetColumnWidths(const std::string& widths) {
  const int n = model_->Columns();
  const int total = Width();
  std::vector<int> fixed(n, -1);
  std::vector<int> stars(n, 0);
  int used = 0;
  int starCount = 0;
  size_t start = 0;
  for (int c = 0; c < n && start <= widths.size(); ++c) {
    size_t comma = widths.find(',', start);
    if (comma == std::string::npos) comma = widths.size();
    std::string item = Trim(std::string_view(widths).substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    if (item.back() == '*') {
      int weight = 1;
      if (item.size() > 1) std::from_chars(item.data(), item.data() + item.size() - 1, weight);
      stars[c] = std::max(1, weight);
      starCount += stars[c];
      continue;
    }
    const bool percent = item.back() == '%';
    int value = 0;
    const char* end = item.data() + item.size() - (percent ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(item.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0) continue;
    fixed[c] = percent ? total * value / 100 : value;
    used += fixed[c];
  }
  const int left = std::max(0, total - used);
  QHeaderView* heading = view_->horizontalHeader();
  for (int c = 0; c < n; ++c) {
    if (fixed[c] >= 0) {
      heading->resizeSection(c, fixed[c]);
    } else if (stars[c] > 0) {
      heading->resizeSection(c, left * stars[c] / starCount);
    }
  }
}

ListBox::Alignment ListBox::ColumnAlignment(int column) const {
  if (column < 0 || column >= model_->Columns()) throw std::out_of_range("ListBox::ColumnAlignment");
  return model_->Alignment(column);
}

void ListBox::SetColumnAlignment(int column, Alignment alignment) {
  if (column < 0 || column >= model_->Columns()) throw std::out_of_range("ListBox::SetColumnAlignment");
  model_->Alignment(column) = alignment;
  model_->AlignmentChanged(column);
}

// --- rows ---

void ListBox::AddRow(const std::string& firstCell) {
  const std::string_view cell = firstCell;
  AddRowTexts({&cell, 1});
}

void ListBox::AddRow(const std::vector<std::string>& cells) {
  std::vector<std::string_view> texts(cells.begin(), cells.end());
  AddRowTexts(texts);
}

void ListBox::AddRowTexts(std::span<const std::string_view> cells, std::span<const std::string_view> hidden) {
  model_->Append(model_->MakeRow(cells.data(), cells.size(), hidden.data(), hidden.size()));
  lastIndex_ = model_->Count() - 1;
  if (keyColumn_ >= 0) NoteKey(lastIndex_, CellText(lastIndex_, keyColumn_));
}

void ListBox::InsertRow(int row, const std::string& firstCell) {
  Flush();
  row = std::clamp(row, 0, model_->Count());
  const std::string_view cell = firstCell;
  // The view reports the selected rows it moves down as a selection change; the rows keep their own
  // flags, and the user chose nothing.
  ++muteChange_;
  ++ignoreDelta_;
  model_->Insert(row, model_->MakeRow(&cell, 1));
  --ignoreDelta_;
  --muteChange_;
  firstKnown_ = false;
  lastIndex_ = row;
  if (keyColumn_ < 0) return;
  // New rows at the top move every row down by one: the index follows with a single shift.
  if (row == 0) {
    ++keyShift_;
  } else if (row != model_->Count() - 1) {
    DropKeys();
  }
  NoteKey(row, CellText(row, keyColumn_));
}

void ListBox::RemoveRow(int row) {
  CheckRow(row);
  Flush();
  const bool wasSelected = Selected(row);
  // A single-selection view would select the neighbour of a removed current row; the list leaves no
  // selection instead.
  QItemSelectionModel* sm = view_->selectionModel();
  if (sm->currentIndex().row() == row) sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  ++muteChange_;
  model_->Remove(row);
  --muteChange_;
  firstKnown_ = false;
  DropKeys();
  if (lastIndex_ == row) {
    lastIndex_ = -1;
  } else if (lastIndex_ > row) {
    --lastIndex_;
  }
  if (wasSelected) FireChange();
}

void ListBox::RemoveRows(const std::vector<int>& rows) {
  std::vector<char> drop(model_->Count(), 0);
  for (int r : rows)
    if (r >= 0 && r < model_->Count()) drop[r] = 1;
  RemoveMarked(drop);
}

void ListBox::RemoveRowsIf(const std::function<bool(int row)>& remove) {
  std::vector<char> drop(model_->Count(), 0);
  for (int r = 0; r < model_->Count(); ++r) drop[r] = remove(r) ? 1 : 0;
  RemoveMarked(drop);
}

// One model reset instead of a removal per row; the selection, the current row and the scroll position
// are carried over to the rows that stay.
void ListBox::RemoveMarked(const std::vector<char>& drop) {
  if (std::find(drop.begin(), drop.end(), 1) == drop.end()) return;
  Flush();
  QItemSelectionModel* sm = view_->selectionModel();
  const int current = sm->currentIndex().row();
  const int top = view_->verticalScrollBar()->value();
  bool selectionLost = false;
  for (size_t i = 0; i < drop.size(); ++i)
    selectionLost = selectionLost || (drop[i] && model_->Row(i).selected);

  ++muteChange_;
  ++ignoreDelta_;
  const std::vector<int> kept = model_->RemoveMarked(drop);
  DropKeys();
  std::vector<char> pick(kept.size(), 0);
  selectedCount_ = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    pick[i] = model_->Row(static_cast<int>(i)).selected ? 1 : 0;
    selectedCount_ += pick[i];
  }
  firstKnown_ = false;
  if (selectedCount_ > 0) SelectRuns(pick, true);
  const auto newRow = [&](int old) {
    return static_cast<int>(std::lower_bound(kept.begin(), kept.end(), old) - kept.begin());
  };
  if (current >= 0 && current < static_cast<int>(drop.size()) && !drop[current])
    sm->setCurrentIndex(model_->index(newRow(current), 0), QItemSelectionModel::NoUpdate);
  view_->verticalScrollBar()->setValue(newRow(top));
  --ignoreDelta_;
  --muteChange_;

  if (lastIndex_ >= 0)
    lastIndex_ = lastIndex_ < static_cast<int>(drop.size()) && !drop[lastIndex_] ? newRow(lastIndex_) : -1;
  if (selectionLost) FireChange();
}

void ListBox::DeleteAllRows() {
  const bool hadSelection = selectedCount_ > 0;
  ++muteChange_;
  ++ignoreDelta_;
  model_->Clear();
  // Built when first asked: a loader refills the list and sorts it, which would drop it again.
  DropKeys();
  selectedCount_ = 0;
  firstSelected_ = -1;
  firstKnown_ = true;
  --ignoreDelta_;
  --muteChange_;
  lastIndex_ = -1;
  if (hadSelection) FireChange();
}

int ListBox::ListCount() const { return model_->Count(); }

void ListBox::CheckRow(int row) const {
  if (row < 0 || row >= model_->Count()) throw std::out_of_range("ListBox row " + std::to_string(row));
}

// Where a visible or hidden column's text sits in a row: the hidden cells follow the visible ones.
int ListBox::CellSlot(int row, int column) const {
  CheckRow(row);
  if (column >= 0 && column < model_->Columns()) return column;
  if (column >= kFirstHiddenColumn && column <= kLastHiddenColumn)
    return model_->Columns() + column - kFirstHiddenColumn;
  throw std::out_of_range("ListBox column " + std::to_string(column));
}

std::string ListBox::Cell(int row, int column) const { return std::string(CellText(row, column)); }

std::string_view ListBox::CellText(int row, int column) const {
  return model_->Text(row, CellSlot(row, column));
}

void ListBox::FitColumnToCell(int row, int column) {
  CheckRow(row);
  if (column < 0 || column >= model_->Columns()) throw std::out_of_range("ListBox::FitColumnToCell");
  Flush();
  QHeaderView* heading = view_->horizontalHeader();
  const int need =
      static_cast<const ListDelegate*>(view_->itemDelegate())
          ->WidthFor(view_, model_->index(row, column), view_->verticalHeader()->defaultSectionSize());
  if (need > heading->sectionSize(column)) heading->resizeSection(column, need);
}

void ListBox::SetCell(int row, int column, const std::string& text) {
  const int slot = CellSlot(row, column);
  if (column == keyColumn_ && keysValid_) {
    // The index cannot tell whether a lower row shares the old key: it is built again when next asked.
    const std::string_view old = model_->Text(row, slot);
    if (const auto it = keyRows_.find(std::hash<std::string_view>{}(old));
        old != text && !old.empty() && it != keyRows_.end() && it->second + keyShift_ == row)
      DropKeys();
  }
  model_->SetText(row, slot, text);
  if (column == keyColumn_) NoteKey(row, text);
  if (CellTextColor) {
    model_->RowCellsChanged(row);
  } else if (column < model_->Columns()) {
    model_->CellChanged(row, column);
  }
}

// --- finding rows by key ---

void ListBox::SetKeyColumn(int column) {
  keyColumn_ = column;
  DropKeys();
}

void ListBox::NoteKey(int row, std::string_view text) const {
  if (!keysValid_ || text.empty()) return;
  const auto [it, added] = keyRows_.try_emplace(std::hash<std::string_view>{}(text), row - keyShift_);
  // The topmost row of a key is the one found.
  if (!added && it->second + keyShift_ > row) it->second = row - keyShift_;
}

void ListBox::DropKeys() const {
  keysValid_ = false;
  keyRows_.clear();
  keyShift_ = 0;
}

void ListBox::BuildKeys() const {
  keyRows_.clear();
  keyShift_ = 0;
  const int n = model_->Count();
  keyRows_.reserve(static_cast<size_t>(n));
  // From the bottom up, so the topmost row of a key is the one kept.
  for (int row = n - 1; row >= 0; --row) {
    const std::string_view text = CellText(row, keyColumn_);
    if (!text.empty()) keyRows_[std::hash<std::string_view>{}(text)] = row;
  }
  keysValid_ = true;
}

int ListBox::FindRow(int column, std::string_view text) const {
  if (column == keyColumn_ && keyColumn_ >= 0 && !text.empty()) {
    if (!keysValid_) BuildKeys();
    const auto it = keyRows_.find(std::hash<std::string_view>{}(text));
    if (it == keyRows_.end()) return -1;
    const int row = it->second + keyShift_;
    if (row >= 0 && row < model_->Count() && CellText(row, column) == text) return row;
    // Another key with the same hash sits above it: the rows are read instead.
  }
  const int n = model_->Count();
  for (int row = 0; row < n; ++row) {
    ++rowsReadToFind_;
    if (CellText(row, column) == text) return row;
  }
  return -1;
}

void ListBox::SetRowTextColor(int row, std::optional<uint32_t> rgb) {
  CheckRow(row);
  ListRow& r = model_->Row(row);
  r.hasColor = rgb.has_value();
  r.color = rgb.value_or(0);
  model_->RowChanged(row);
}

std::optional<uint32_t> ListBox::RowTextColor(int row) const {
  CheckRow(row);
  const ListRow& r = model_->Row(row);
  return r.hasColor ? std::optional<uint32_t>(r.color) : std::nullopt;
}

// --- selection ---

void ListBox::Flush() const { model_->Flush(); }

void ListBox::FireChange() {
  if (muteChange_ || !Change) return;
  const auto change = Change;
  change();
}

void ListBox::HandleSelectionChanged() { FireChange(); }

// Keeps the per-row flags in step with what the view selected or deselected (by the user or by code).
void ListBox::ApplySelectionDelta(const QItemSelection& selected, const QItemSelection& deselected) {
  if (ignoreDelta_) return;
  const int n = model_->Count();
  const auto apply = [&](const QItemSelection& ranges, bool on) {
    for (const QItemSelectionRange& r : ranges) {
      if (!r.isValid()) continue;
      for (int row = std::max(0, r.top()); row <= r.bottom() && row < n; ++row) {
        bool& flag = model_->Row(row).selected;
        if (flag == on) continue;
        flag = on;
        selectedCount_ += on ? 1 : -1;
      }
    }
  };
  apply(deselected, false);
  apply(selected, true);
  firstKnown_ = false;
}

int ListBox::ListIndex() const {
  if (!firstKnown_) {
    firstSelected_ = -1;
    if (selectedCount_ > 0) {
      const int n = model_->Count();
      for (int r = 0; r < n; ++r) {
        if (model_->Row(r).selected) {
          firstSelected_ = r;
          break;
        }
      }
    }
    firstKnown_ = true;
  }
  return firstSelected_;
}

void ListBox::SetListIndex(int row) {
  Flush();
  QItemSelectionModel* sm = view_->selectionModel();
  if (row < 0 || row >= model_->Count()) {
    sm->clearSelection();
    return;
  }
  sm->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ListBox::Selected(int row) const {
  return row >= 0 && row < model_->Count() && model_->Row(row).selected;
}

void ListBox::SetSelected(int row, bool selected) {
  if (row < 0 || row >= model_->Count()) return;
  Flush();
  QItemSelectionModel* sm = view_->selectionModel();
  const QModelIndex index = model_->index(row, 0);
  if (!selected) {
    sm->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  } else if (multipleSelection_) {
    sm->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  } else {
    sm->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void ListBox::SetSelected(const std::vector<int>& rows, bool selected) {
  const int n = model_->Count();
  std::vector<char> pick(n, 0);
  for (int r : rows)
    if (r >= 0 && r < n) pick[r] = 1;
  SelectRowsIf([&](int r) { return pick[r] != 0; }, selected);
}

void ListBox::SelectRowsIf(const std::function<bool(int row)>& pick, bool selected) {
  const int n = model_->Count();
  std::vector<char> picked(n, 0);
  bool any = false;
  for (int r = 0; r < n; ++r) {
    // Only rows whose state changes: the view is handed as few ranges as possible.
    picked[r] = pick(r) && model_->Row(r).selected != selected ? 1 : 0;
    any = any || picked[r];
  }
  if (!any) return;
  Flush();
  if (selected && !multipleSelection_) {
    SetSelected(static_cast<int>(std::find(picked.begin(), picked.end(), 1) - picked.begin()), true);
    return;
  }
  ++muteChange_;
  SelectRuns(picked, selected);
  --muteChange_;
  FireChange();
}

// Hands the runs of picked rows to the view in one selection call. The ranges already span whole rows:
// the Rows flag would make Qt merge them one by one, which is quadratic in the number of runs.
void ListBox::SelectRuns(const std::vector<char>& pick, bool selected) {
  QItemSelection selection;
  const int n = static_cast<int>(pick.size());
  const int last = model_->Columns() - 1;
  for (int r = 0; r < n;) {
    if (!pick[r]) {
      ++r;
      continue;
    }
    int end = r;
    while (end + 1 < n && pick[end + 1]) ++end;
    selection.append(QItemSelectionRange(model_->index(r, 0), model_->index(end, last)));
    r = end + 1;
  }
  view_->selectionModel()->select(selection,
                                  selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int ListBox::SelectedCount() const { return selectedCount_; }

// --- sorting ---

void ListBox::SetSortedColumn(int column) {
  sortedColumn_ = column >= 0 && column < model_->Columns() ? column : -1;
  UpdateSortIndicator();
}

int ListBox::ColumnSortDirection() const { return sortedColumn_ >= 0 ? sortDirections_[sortedColumn_] : 1; }

void ListBox::SetColumnSortDirection(int direction) {
  if (sortedColumn_ >= 0) SetColumnSortDirection(sortedColumn_, direction);
}

int ListBox::ColumnSortDirection(int column) const {
  if (column < 0 || column >= model_->Columns()) throw std::out_of_range("ListBox::ColumnSortDirection");
  return sortDirections_[column];
}

void ListBox::SetColumnSortDirection(int column, int direction) {
  if (column < 0 || column >= model_->Columns()) throw std::out_of_range("ListBox::SetColumnSortDirection");
  sortDirections_[column] = direction < 0 ? -1 : 1;
  if (column == sortedColumn_) UpdateSortIndicator();
}

void ListBox::UpdateSortIndicator() {
  QHeaderView* heading = view_->horizontalHeader();
  if (sortedColumn_ < 0) {
    heading->setSortIndicatorShown(false);
    return;
  }
  heading->setSortIndicator(sortedColumn_,
                            sortDirections_[sortedColumn_] > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
  heading->setSortIndicatorShown(true);
}

void ListBox::HandleHeadingClicked(int column) {
  if (column < 0 || column >= model_->Columns()) return;
  if (column == sortedColumn_) {
    sortDirections_[column] = -sortDirections_[column];
  } else {
    sortedColumn_ = column;
  }
  UpdateSortIndicator();
  Sort();
}

void ListBox::Sort() {
  if (sortedColumn_ < 0) return;
  Flush();
  const int n = model_->Count();
  const int column = sortedColumn_;
  const bool ascending = sortDirections_[column] > 0;
  const auto compareRows = CompareRows;
  // Rows stay in place while the order is worked out, so the hook can read them by their indexes.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> numbers;
  bool keyed = false;
  if (SortKey) {
    const auto sortKey = SortKey;
    numbers.resize(n);
    for (int i = 0; i < n; ++i) {
      if (sortKey(i, column, numbers[i]))
        keyed = true;
      else
        numbers[i] = -std::numeric_limits<double>::infinity();
    }
  }
  if (keyed) {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return ascending ? numbers[a] < numbers[b] : numbers[a] > numbers[b];
    });
  } else if (!compareRows) {
    SortTexts(column, ascending, order);
  } else {
    std::vector<std::string_view> keys(n);
    for (int i = 0; i < n; ++i) keys[i] = model_->Text(i, column);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      int result = 0;
      if (!compareRows(a, b, column, result)) result = keys[a].compare(keys[b]);
      return ascending ? result < 0 : result > 0;
    });
  }
  bool moved = false;
  for (int i = 0; i < n && !moved; ++i) moved = order[i] != i;
  if (!moved) return;
  ++muteChange_;  // the same rows stay selected
  model_->Reorder(order);
  --muteChange_;
  DropKeys();
  firstKnown_ = false;
  if (lastIndex_ >= 0) {
    lastIndex_ = static_cast<int>(std::find(order.begin(), order.end(), lastIndex_) - order.begin());
  }
}

// Byte order of one column's texts, mostly decided by their first eight bytes kept beside the row
// number, so the sort seldom reads a row; only texts that share those bytes are compared whole.
void ListBox::SortTexts(int column, bool ascending, std::vector<int>& order) const {
  struct Key {
    uint64_t prefix;  // the first eight bytes, big-endian, zero-padded: compares as the bytes do
    uint32_t length;
    int row;
  };
  const int n = static_cast<int>(order.size());
  std::vector<Key> keys(n);
  for (int i = 0; i < n; ++i) {
    const std::string_view text = model_->Text(i, column);
    uint64_t prefix = 0;
    for (size_t b = 0; b < 8; ++b)
      prefix = prefix << 8 | (b < text.size() ? static_cast<unsigned char>(text[b]) : 0u);
    keys[i] = {prefix, static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX)), i};
  }
  const auto compare = [&](const Key& a, const Key& b) -> int {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    // Equal first bytes and both no longer than eight: the shorter one is a prefix of the other.
    if (a.length <= 8 && b.length <= 8) return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
    return model_->Text(a.row, column).compare(model_->Text(b.row, column));
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    const int result = compare(a, b);
    return ascending ? result < 0 : result > 0;
  });
  for (int i = 0; i < n; ++i) order[i] = keys[i].row;
}

// --- scrolling, drops, painting ---

void ListBox::ScrollToRow(int row) {
  if (row < 0 || row >= model_->Count()) return;
  Flush();
  view_->doItemsLayout();
  view_->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
}

int ListBox::ScrollPosition() const {
  Flush();
  view_->doItemsLayout();
  return view_->verticalScrollBar()->value();
}

void ListBox::SetScrollPosition(int row) {
  Flush();
  view_->doItemsLayout();
  view_->verticalScrollBar()->setValue(row);
}

void ListBox::AcceptTextDrop(bool accept) {
  acceptTextDrop_ = accept;
  model_->SetAcceptDrop(accept);
  UpdateAcceptDrops();
}

void ListBox::SetEnableDragReorder(bool enable) {
  dragReorder_ = enable;
  model_->SetReorder(enable);
  UpdateAcceptDrops();
}

void ListBox::UpdateAcceptDrops() {
  const bool accept = acceptTextDrop_ || dragReorder_;
  view_->setAcceptDrops(accept);
  view_->viewport()->setAcceptDrops(accept);
  view_->setDropIndicatorShown(dragReorder_);
}

void ListBox::MoveRows(const std::vector<int>& rows, int before) {
  Flush();
  const int n = ListCount();
  std::vector<char> moving(static_cast<size_t>(n), 0);
  for (int r : rows)
    if (r >= 0 && r < n) moving[static_cast<size_t>(r)] = 1;
  before = std::clamp(before, 0, n);
  // order[newRow] = oldRow: the rows that stay above the drop point, the moved ones, the rest.
  std::vector<int> order;
  order.reserve(static_cast<size_t>(n));
  for (int r = 0; r < before; ++r)
    if (!moving[static_cast<size_t>(r)]) order.push_back(r);
  for (int r = 0; r < n; ++r)
    if (moving[static_cast<size_t>(r)]) order.push_back(r);
  for (int r = before; r < n; ++r)
    if (!moving[static_cast<size_t>(r)]) order.push_back(r);
  bool moved = false;
  for (int i = 0; i < n && !moved; ++i) moved = order[static_cast<size_t>(i)] != i;
  if (!moved) return;
  ++muteChange_;  // the same rows stay selected
  model_->Reorder(order);
  --muteChange_;
  DropKeys();
  firstKnown_ = false;
  if (lastIndex_ >= 0) {
    lastIndex_ = static_cast<int>(std::find(order.begin(), order.end(), lastIndex_) - order.begin());
  }
}

void ListBox::Refresh() {
  Flush();
  view_->doItemsLayout();
  Control::Refresh();
}

QTableView* ListBox::View() const {
  Flush();
  return view_;
}

}  // namespace fw
