/*
 * Measures how much room each caption needs, using the Qt style and font metrics the widget really
 * uses, and compares that to the control's size; it also finds pairs of controls whose geometries
 * intersect. CaptionMisfits walks the window's controls once and picks checks by dynamic type.
 * Each Check helper works out a needed and an available QSize and hands both to a Report, which
 * adds a text line only when the need exceeds the room in either dimension. A control that matches
 * several types gets every matching check. OverlappingControls first gathers the visible controls,
 * then compares each unordered pair once.
 */
#include "support/CaptionFit.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "framework/CheckBox.h"
#include "framework/GroupBox.h"
#include "framework/ListBox.h"
#include "framework/PopupMenu.h"
#include "framework/PushButton.h"
#include "framework/RectangleControl.h"
#include "framework/StaticText.h"
#include "framework/TabPanel.h"
#include "framework/Window.h"

namespace fw_test {

namespace {

// Collects the misfit lines for one window into a vector the caller owns; it holds only
// references, so the window and the vector must outlive it.
class Report {
 public:
  Report(fw::Window& window, std::vector<std::string>& out) : window_(window), out_(out) {}

  // Adds a line when the text needs more room than the control gives it.
  void Check(const fw::Control& c, const QString& text, QSize need, QSize have) {
    // A text fits only when both dimensions fit; the tab, heading and cell checks pass 0 as both
    // heights, so only widths are compared there.
    if (need.width() <= have.width() && need.height() <= have.height()) return;
    const QFont font = c.Widget()->font();
    // QFontInfo reports the face that was actually matched, which can differ from the family asked
    // for, so the line names the font that was drawn.
    const QFontInfo face(font);
    std::ostringstream line;
    line << window_.ClassName() << "/" << c.Name() << " \"" << text.toStdString() << "\": needs "
         << need.width() << "x" << need.height() << ", has " << have.width() << "x" << have.height() << " ("
         << face.family().toStdString() << " " << face.pixelSize() << "px" << (font.bold() ? " bold" : "")
         << ")";
    out_.push_back(line.str());
  }

 private:
  fw::Window& window_;
  std::vector<std::string>& out_;
};

void CheckLabel(Report& r, fw::StaticText& t) {
  // As shown: line breaks written as CR already read as line breaks here.
  const QString shown = QString::fromStdString(t.Text());
  if (shown.isEmpty()) return;
  const QWidget* w = t.Widget();
  const QFontMetrics fm(w->font());
  if (t.Multiline()) {
    // Wrapped at the label's width: every line must fit below the one before.
    const QRect need = fm.boundingRect(QRect(0, 0, w->width(), 100000), Qt::TextWordWrap, shown);
    // A single word longer than the width cannot wrap and sticks out.
    int widest = 0;
    for (const QString& word : shown.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      widest = std::max(widest, fm.horizontalAdvance(word));
    // The height comes from the wrapped bounding box and the width from the widest single word,
    // and both are compared to the label's full size.
    r.Check(t, shown, QSize(widest, need.height()), w->size());
    return;
  }
  // Each LF-separated line is measured on its own, and the widest sets the width.
  const QStringList lines = shown.split('\n');
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  // The height is one full line plus the line spacing for each further line; for example, three
  // lines with height 16 and spacing 18 need 16 + 2*18 = 52 pixels.
  const int height = fm.height() + fm.lineSpacing() * (static_cast<int>(lines.size()) - 1);
  r.Check(t, shown, QSize(widest, height), w->size());
}

// Push buttons and check boxes: the caption with the room the control's style draws around it.
void CheckButtonCaption(Report& r, const fw::Control& c, const std::string& caption, bool checkBox) {
  const QString text = QString::fromStdString(caption);
  if (text.isEmpty()) return;
  const QWidget* w = c.Widget();
  const QStyle* style = w->style();
  const QFontMetrics fm(w->font());
  QStyleOptionButton opt;
  opt.initFrom(w);
  opt.text = text;
  if (checkBox) {
    // The indicator, the gap after it and the text, as QCheckBox measures itself.
    const QSize need =
        style->sizeFromContents(QStyle::CT_CheckBox, &opt, QSize(fm.horizontalAdvance(text), fm.height()), w);
    // The height is the larger of the text and the indicator, since the check box is as tall as
    // whichever is taller.
    r.Check(c, text,
            QSize(need.width(), std::max(fm.height(), style->pixelMetric(QStyle::PM_IndicatorHeight))),
            w->size());
    return;
  }
  // The room QPushButton asks for around its text: the style's button margin and its frame on both sides.
  const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &opt, w);
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, w) * 2;
  // For example, a text 50 px wide with margin 6 and a frame metric of 2 (doubled to 4) needs 50 +
  // 6 + 4 = 60 pixels, by the text height plus 4.
  r.Check(c, text, QSize(fm.horizontalAdvance(text) + margin + frame, fm.height() + frame), w->size());
}

void CheckGroupBox(Report& r, fw::GroupBox& g) {
  const QString text = QString::fromStdString(g.Caption());
  if (text.isEmpty()) return;
  const QWidget* w = g.Widget();
  QStyleOptionGroupBox opt;
  opt.initFrom(w);
  opt.text = text;
  // These options describe a titled frame with a left-aligned label, so the style places the label
  // rect where the group box draws it.
  opt.lineWidth = 1;
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  opt.textAlignment = Qt::AlignLeft;
  const QRect label = w->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, w);
  // The label rect is in widget coordinates and QRect::right is x+width-1, so right()+1 and
  // bottom()+1 give the extent from the origin that the box must cover.
  r.Check(g, text, QSize(label.right() + 1, label.bottom() + 1), w->size());
}

void CheckPopup(Report& r, fw::PopupMenu& p) {
  // The cast expects the popup's widget to be a QComboBox; the tab and list checks below cast the
  // same way to QTabWidget and QTableView.
  auto* combo = static_cast<QComboBox*>(p.Widget());
  const QFontMetrics fm(combo->font());
  QStyleOptionComboBox opt;
  opt.initFrom(combo);
  // These options describe a framed, non-editable combo, so the edit field rect leaves out the
  // arrow and the frame.
  opt.editable = false;
  opt.frame = true;
  opt.subControls = QStyle::SC_All;
  // The chosen row is drawn into the edit field's place, beside the arrow.
  const QRect field =
      combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
  // Every row is checked, not only the current one, because any row can become the one shown in
  // the field.
  for (int i = 0; i < p.ListCount(); ++i) {
    const QString text = QString::fromStdString(p.List(i));
    if (text.isEmpty()) continue;
    // Each row's width gets 2 extra pixels and is compared against the edit field's size, not the
    // whole combo's.
    r.Check(p, text, QSize(fm.horizontalAdvance(text) + 2, fm.height()), field.size());
  }
}

void CheckTabs(Report& r, fw::TabPanel& t) {
  auto* tabs = static_cast<QTabWidget*>(t.Widget());
  // Tabs that do not fit side by side get scroll arrows, hiding some of them.
  QStringList all;
  for (int i = 0; i < t.TabCount(); ++i) all << QString::fromStdString(t.Caption(i));
  // The tab bar's size hint is the width all tabs want side by side; the captions joined with " |
  // " name every tab in one line of the report.
  r.Check(t, all.join(" | "), QSize(tabs->tabBar()->sizeHint().width(), 0), tabs->size());
}

void CheckHeadings(Report& r, fw::ListBox& l) {
  if (!l.HasHeading()) return;
  auto* view = static_cast<QTableView*>(l.Widget());
  const QHeaderView* heading = view->horizontalHeader();
  const QFontMetrics fm(heading->font());
  // The header margin applies on both sides of a section, which is why it is doubled.
  const int margin = heading->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, heading) * 2;
  for (int c = 0; c < l.ColumnCount(); ++c) {
    const QString text = QString::fromStdString(l.Heading(c));
    // Hidden sections take no drawn width and are skipped, and an empty heading needs no room.
    if (text.isEmpty() || heading->isSectionHidden(c)) continue;
    r.Check(l, text, QSize(fm.horizontalAdvance(text) + margin, 0), QSize(heading->sectionSize(c), 0));
  }
}

// Each cell's text with the room the style keeps around it in the cell, against the column's width.
void CheckCells(Report& r, fw::ListBox& l, int column) {
  auto* view = static_cast<QTableView*>(l.Widget());
  if (view->horizontalHeader()->isSectionHidden(column)) return;
  const QStyle* style = view->style();
  // The room kept on each side of the text is the focus frame margin plus one pixel; it is doubled
  // below to cover both sides.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  for (int row = 0; row < l.ListCount(); ++row) {
    const QString text = QString::fromStdString(l.Cell(row, column));
    if (text.isEmpty()) continue;
    QStyleOptionViewItem cell;
    cell.initFrom(view->viewport());
    cell.widget = view;
    cell.font = view->font();
    cell.text = text;
    cell.features = QStyleOptionViewItem::HasDisplay;
    // The cell rect is one section wide and one default row high at the origin, so subElementRect
    // yields the text area that a real cell in this column gets.
    cell.rect = QRect(0, 0, view->horizontalHeader()->sectionSize(column),
                      view->verticalHeader()->defaultSectionSize());
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    // QFontMetricsF measures in fractions and ceil rounds up, so a text 40.2 px wide needs 41 plus
    // both margins.
    const int need =
        static_cast<int>(std::ceil(QFontMetricsF(cell.font).horizontalAdvance(text))) + 2 * margin;
    r.Check(l, text, QSize(need, 0), QSize(room.width(), 0));
  }
}

}  // namespace

// Text columns are matched to a list by control name: a name given twice checks that column twice,
// and a name with no list checks nothing.
std::vector<std::string> CaptionMisfits(fw::Window& window, const std::vector<TextColumn>& textColumns) {
  std::vector<std::string> out;
  Report r(window, out);
  for (const auto& owned : window.Controls()) {
    fw::Control* c = owned.get();
    if (auto* t = dynamic_cast<fw::StaticText*>(c)) CheckLabel(r, *t);
    if (auto* b = dynamic_cast<fw::PushButton*>(c)) CheckButtonCaption(r, *b, b->Caption(), false);
    if (auto* b = dynamic_cast<fw::CheckBox*>(c)) CheckButtonCaption(r, *b, b->Caption(), true);
    if (auto* g = dynamic_cast<fw::GroupBox*>(c)) CheckGroupBox(r, *g);
    if (auto* p = dynamic_cast<fw::PopupMenu*>(c)) CheckPopup(r, *p);
    if (auto* t = dynamic_cast<fw::TabPanel*>(c)) CheckTabs(r, *t);
    if (auto* l = dynamic_cast<fw::ListBox*>(c)) {
      CheckHeadings(r, *l);
      for (const TextColumn& t : textColumns)
        if (t.list == l->Name()) CheckCells(r, *l, t.column);
    }
  }
  return out;
}

std::vector<std::string> OverlappingControls(fw::Window& window) {
  std::vector<const fw::Control*> shown;
  for (const auto& owned : window.Controls()) {
    const fw::Control* c = owned.get();
    // Hidden or zero-sized controls cannot visibly overlap, so they are dropped before pairing.
    if (c->Widget()->isHidden() || c->Width() <= 0 || c->Height() <= 0) continue;
    if (dynamic_cast<const fw::GroupBox*>(c) || dynamic_cast<const fw::RectangleControl*>(c) ||
        dynamic_cast<const fw::TabPanel*>(c))
      continue;
    shown.push_back(c);
  }
  std::vector<std::string> out;
  // k starts after i, so each unordered pair is visited once: n controls give n(n-1)/2
  // comparisons, and each overlap gives one line naming the controls in window order.
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t k = i + 1; k < shown.size(); ++k) {
      const QWidget* a = shown[i]->Widget();
      const QWidget* b = shown[k]->Widget();
      // Geometry is relative to the parent, so only siblings under the same parent widget are
      // compared; controls on different pages are never reported.
      if (a->parentWidget() != b->parentWidget() || !a->geometry().intersects(b->geometry())) continue;
      out.push_back(window.ClassName() + "/" + shown[i]->Name() + " overlaps " + shown[k]->Name());
    }
  }
  return out;
}

}  // namespace fw_test
