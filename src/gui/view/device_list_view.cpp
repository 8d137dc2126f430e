/*
 * Shows the document's device model as a row-selecting table and adds three behaviours on top of
 * it: sorting from the header or from menus, a delayed hover tip, and dragging the selected rows
 * out. Every re-sort goes through refresh_with_selection. It pauses discovery and tips, remembers
 * the selected and focused records by address, lets the table re-sort, rebuilds the model and
 * selects those records again at their new rows. Mouse moves over the list's viewport and over the
 * header's viewport reach update_tip through the event filter. There hot_row_ and last_cursor_
 * keep the tip from being rebuilt while the cursor stays on one row.
 */
#include "view/device_list_view.h"

#include "app/document.h"
#include "common/text.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <unordered_set>

namespace nw::gui {

namespace {
// Qt gives the list a current row as soon as it has focus, selected or not: a focus frame on a
// row nothing selected reads as a selection. The frame shows on selected rows only.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Drops the focus state only for cells that are not selected, so an unselected current row
    // draws like any other row.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected)) option->state &= ~QStyle::State_HasFocus;
    }
};

// The columns' proportions (they add up to 131: as parts of the screen they never fitted); the
// list scales them to its own width and the last column takes what is left.
constexpr int kColumnPercent[DeviceListModel::ColumnCount] = {4, 6, 14, 13, 15, 15, 6, 58};
// Header columns 2..7 sort by these keys; 0 and 1 do not sort.
constexpr int kColumnKey[DeviceListModel::ColumnCount] = {0, 0, SORT_MODEL, SORT_IP, SORT_MAC,
                                                          SORT_HOST_NAME, SORT_KERNEL, SORT_AP};
} // namespace

// The model is the document's, held by reference and not owned, so the document has to outlive
// this view.
DeviceListView::DeviceListView(Document& document, QWidget* parent)
    : QTableView(parent), document_(document), model_(document.model()) {
    setObjectName(QStringLiteral("deviceList"));
    setModel(&model_);
    setItemDelegate(new RowDelegate(this));
    // After a refresh any row may hold a different record. Clearing hot_row_ makes the next mouse
    // move treat the row under the cursor as new and rebuild its text.
    connect(&document_, &Document::row_refreshed, this, [this] {
        hide_tip();
        hot_row_ = -1;
    });
    // Only a removal of the row the tip describes drops the tip; a removal elsewhere leaves a
    // shown or pending tip alone.
    connect(&document_, &Document::row_removed, this, [this](int row) {
        if (row != hot_row_) return;
        hide_tip();
        hot_row_ = -1;
    });

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tracking on both the view and its viewport delivers moves with no button held, which the
    // hover tip depends on.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalHeader()->hide();
    // A provisional row height from the inherited font; it is set again below, once the list's own
    // font is chosen.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A header takes its mouse moves on its viewport, like any item view: the legend watches there.
    horizontalHeader()->viewport()->setMouseTracking(true);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // Clicks go to sort_by_column, which chooses the key and the direction itself and then puts
    // the header's arrow where the list says.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { sort_by_column(column); });
    // Both viewports are filtered so that eventFilter sees moves and leaves over the rows and over
    // the header alike.
    viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    setAcceptDrops(true);

    // The list and its header in one family, the program's (which carries the Chinese glyphs);
    // the height a ninth of the vertical dots per inch, but never below the desktop's small font.
    QFont list_font = QApplication::font();
    list_font.setWeight(QFont::Normal);
    const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    // A small font given only in points is turned into pixels as pt × dpi / 72, rounded; for
    // example 8 pt at 96 dpi gives 10.67, so 11.
    const int small_px = small.pixelSize() > 0 ? small.pixelSize()
                                               : static_cast<int>(small.pointSizeF() * logicalDpiY() / 72.0 + 0.5);
    // The largest of the three wins. For example, at 96 dpi the dpi term is 96 / 9 = 10, so 11
    // applies unless the small font is bigger; at 144 dpi the dpi term gives 16.
    list_font.setPixelSize(std::max({11, small_px, logicalDpiY() / 9}));
    setFont(list_font);
    horizontalHeader()->setFont(list_font);
    // Row height follows the final font plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(list_font).height() + 4);

    // A child of the view: it is placed in the view's coordinates and deleted with it.
    tip_ = new DeviceTip(this);
    // Shows the arrow for whatever sort key the table already has.
    show_sort_indicator();
}

DeviceListView::~DeviceListView() = default;

// Sizes every column but the last, which the header stretches. The proportions are scaled over a
// width of at least 400 pixels, and each column is kept no narrower than its header hint.
void DeviceListView::fit_columns() {
    int total = 0;
    for (int percent : kColumnPercent) total += percent;
    // Example: a viewport 655 wide gives the model column 14 × 655 / 131 = 70 pixels before the
    // minimums are applied.
    const int width = std::max(viewport()->width(), 400);
    // Never narrower than the header's text or the widest value a column of fixed form can hold.
    static const char* const kWidest[DeviceListModel::ColumnCount] = {
        "512", "@ ! ? + < ", nullptr, "255.255.255.255", "DD:DD:DD:DD:DD:DD", nullptr, "V3.10", nullptr};
    const QFontMetrics metrics(font());
    for (int c = 0; c + 1 < DeviceListModel::ColumnCount; ++c) {
        int w = std::max(kColumnPercent[c] * width / total, horizontalHeader()->sectionSizeHint(c));
        // Columns with a null entry hold free-form text and get only the proportional or header
        // width; the others gain 12 pixels over their widest fixed text.
        if (kWidest[c]) w = std::max(w, metrics.horizontalAdvance(QLatin1String(kWidest[c])) + 12);
        setColumnWidth(c, w);
    }
}

// The stretching last column is left out, since its width follows the others and the viewport.
QString DeviceListView::column_widths() const {
    QStringList widths;
    for (int c = 0; c + 1 < DeviceListModel::ColumnCount; ++c) widths << QString::number(columnWidth(c));
    return widths.join(QLatin1Char(','));
}

// Expects exactly ColumnCount − 1 numbers. One non-number, negative value or value above 10000
// rejects the whole text, for example "30,,40". Widths are applied only after every part has
// parsed, so a refused text changes no column.
bool DeviceListView::restore_column_widths(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != DeviceListModel::ColumnCount - 1) return false;
    std::vector<int> widths;
    for (const QString& part : parts) {
        bool ok = false;
        const int w = part.toInt(&ok);
        if (!ok || w < 0 || w > 10000) return false;
        widths.push_back(w);
    }
    for (int c = 0; c + 1 < DeviceListModel::ColumnCount; ++c) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    return true;
}

void DeviceListView::show_sort_indicator() {
    const int key = document_.table().sort_key();
    // Finds the first column that has the key. Columns 0 and 1 both hold key 0, so the key == 0
    // test stops key 0 from putting an arrow on column 0; -1 hides the arrow.
    const auto column = std::find(std::begin(kColumnKey), std::end(kColumnKey), key);
    const Qt::SortOrder order = model_.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder;
    // A key no column shows (the status) shows no arrow.
    horizontalHeader()->setSortIndicator(
        column == std::end(kColumnKey) || key == 0 ? -1 : static_cast<int>(column - std::begin(kColumnKey)), order);
}

int DeviceListView::focused_selected_row() const {
    const QModelIndex current = currentIndex();
    // After a Ctrl-click deselects the current row, that row stays current but unselected, and -1
    // is returned.
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {})) return -1;
    return current.row();
}

std::vector<int> DeviceListView::selected_rows() const {
    std::vector<int> rows;
    // Only rows selected in all their columns are listed; they are sorted ascending whatever order
    // they were clicked in.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DeviceListView::select_only(int row) {
    // Clearing first keeps extended selection from adding to earlier rows.
    selectionModel()->clearSelection();
    setCurrentIndex(model_.index(row, 0));
    selectRow(row);
}

// Suspensions nest: two suspends need two resumes before tips return. An extra resume stays at
// zero rather than going negative, which would leave a later suspend with tips still shown.
void DeviceListView::suspend_tips(bool suspended) {
    tips_suspended_ += suspended ? 1 : -1;
    if (tips_suspended_ < 0) tips_suspended_ = 0;
    if (tips_suspended_ > 0) hide_tip();
}

// Tips show only while nothing suspends them and the show_tips setting is nonzero.
bool DeviceListView::tips_shown() const { return tips_suspended_ == 0 && document_.settings().show_tips != 0; }

// Rows move on a re-sort, so selection and focus are remembered by record address and found again
// after change(). Discovery stays paused from the snapshot to the reselection so no row is added
// or removed in between.
void DeviceListView::refresh_with_selection(const std::function<void()>& change) {
    document_.discovery().pause_discovery();
    suspend_tips(true);
    const DeviceRecord* focused = nullptr;
    if (const int row = focused_selected_row(); row >= 0) focused = model_.record(row);
    std::unordered_set<const DeviceRecord*> selected;
    for (int row : selected_rows()) selected.insert(model_.record(row));
    change();
    model_.refresh_all();
    QItemSelection selection;
    for (int row = 0; row < model_.rowCount(); ++row) {
        const DeviceRecord* r = model_.record(row);
        // Each formerly selected record is selected across its whole row, from the first to the
        // last column.
        if (selected.count(r)) selection.select(model_.index(row, 0), model_.index(row, DeviceListModel::ColumnCount - 1));
        // NoUpdate moves the focus without touching the selection being built.
        if (r == focused) selectionModel()->setCurrentIndex(model_.index(row, 0), QItemSelectionModel::NoUpdate);
    }
    // ClearAndSelect replaces whatever refresh_all left; if nothing was selected before, the list
    // ends with nothing selected.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    suspend_tips(false);
    document_.discovery().resume_discovery();
}

void DeviceListView::sort_by(int key) {
    // The same key leaves order and direction as they are; only the arrow is shown again.
    if (key != document_.table().sort_key()) refresh_with_selection([&] { document_.table().set_sort_key(key); });
    show_sort_indicator();
}

void DeviceListView::sort_by_column(int column) {
    // The header moved its arrow on the click already; it goes back to what the list shows.
    if (column >= 0 && column < DeviceListModel::ColumnCount && kColumnKey[column] != 0) {
        refresh_with_selection([&] {
            // The table keeps its storage ascending; the direction is the view's.
            document_.table().set_sort_key(kColumnKey[column]);
            // Each accepted click flips the direction, even on a new column. For example, with
            // Model ascending, a click on IP sorts by IP descending.
            document_.set_ascending(!model_.ascending());
        });
    }
    show_sort_indicator();
}

QString DeviceListView::legend_text() {
    const QStringList lines = {
        QCoreApplication::translate("nw", "'!': for duplicated IP address"),
        QCoreApplication::translate("nw", "'?': for duplicated MAC address"),
        QCoreApplication::translate("nw", "'+': for login already"),
        QCoreApplication::translate("nw", "'<': for device being located"),
        QCoreApplication::translate("nw", "'@': DHCP mode is enabled"),
    };
    // Joined with ';' because the tip splits its lines at ';'.
    return lines.join(QLatin1Char(';'));
}

QString DeviceListView::row_tip_text(int row) const {
    // A row with no record gives an empty text. The model field is read only up to its array size.
    const DeviceRecord* r = model_.record(row);
    if (r == nullptr) return {};
    const QString yes = QCoreApplication::translate("nw", "Yes");
    const QString no = QCoreApplication::translate("nw", "No");
    return QStringLiteral("%1   %2;%3  %4;%5  %6")
        .arg(qs(bounded_text(r->model, sizeof r->model)), qs(format_ipv4(r->ip)),
             QCoreApplication::translate("nw", "IP Collide:"), r->dup_ip ? yes : no,
             QCoreApplication::translate("nw", "Login:"), r->logged_in ? yes : no);
}

void DeviceListView::hide_tip() {
    if (tip_) tip_->hide_tip();
}

void DeviceListView::update_tip(const QPoint& global_pos, QWidget* source) {
    if (!tips_shown()) {
        hide_tip();
        hot_row_ = -1;
        return;
    }
    const QPoint in_view = mapFromGlobal(global_pos);
    const QPoint in_viewport = viewport()->mapFromGlobal(global_pos);
    // The event's source tells header moves from row moves; rowAt takes viewport coordinates.
    const bool over_header = source == horizontalHeader()->viewport();
    const int row = over_header ? -1 : rowAt(in_viewport.y());
    // Compared with the position of the previous call, so the first move after any other move
    // counts as moved.
    const bool moved = global_pos != last_cursor_;
    last_cursor_ = global_pos;
    if (row < 0) {
        hot_row_ = -1;
        const int column = horizontalHeader()->logicalIndexAt(horizontalHeader()->mapFromGlobal(global_pos));
        // Over the header only the Caution column shows the legend. Other header columns, and
        // space below the last row, hide the tip.
        if (!over_header || column != DeviceListModel::ColCaution) {
            hide_tip();
            return;
        }
        const QString legend = legend_text();
        // The legend already loaded with the cursor still: nothing to do. When the cursor moved,
        // it only falls through to repositioning.
        if (tip_->text() == legend) {
            if (!moved) return;
        } else {
            hide_tip();
            tip_->set_text(legend);
        }
    } else if (row == hot_row_) {
        // Same row and an unmoved cursor: nothing changes. A move only repositions, and
        // request_show moves only a tip that is still hidden.
        if (!moved) return;
    } else {
        // A new row hides the old tip first, so the delay starts over for the new text.
        hot_row_ = row;
        hide_tip();
        tip_->set_text(row_tip_text(row));
    }
    const QSize size = tip_->tip_size();
    // The tip is placed 16 pixels right of and below the cursor, and flipped to the left or above
    // where it would pass the view's edge. Example: view 600 wide, cursor x 500, tip 150 wide
    // gives 516 + 150 > 600, so x becomes 350.
    QPoint at = in_view + QPoint(16, 16);
    if (at.x() + size.width() > width()) at.setX(in_view.x() - size.width());
    if (at.y() + size.height() > height()) at.setY(in_view.y() - size.height());
    tip_->request_show(at);
}

bool DeviceListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && (watched == viewport() || watched == horizontalHeader()->viewport())) {
        // A list without focus shows no tip, even under the cursor.
        if (hasFocus()) update_tip(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(),
                                   static_cast<QWidget*>(watched));
        else hide_tip();
    } else if (event->type() == QEvent::Leave && (watched == viewport() || watched == horizontalHeader()->viewport())) {
        hide_tip();
        hot_row_ = -1;
    }
    // The filter only watches; every event still goes on to QTableView.
    return QTableView::eventFilter(watched, event);
}

void DeviceListView::focusOutEvent(QFocusEvent* event) {
    hide_tip();
    QTableView::focusOutEvent(event);
}

// A left press arms a drag and records where it began, in viewport coordinates.
void DeviceListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drag_armed_ = true;
        press_pos_ = event->position().toPoint();
    }
    QTableView::mousePressEvent(event);
}

void DeviceListView::mouseReleaseEvent(QMouseEvent* event) {
    drag_armed_ = false;
    QTableView::mouseReleaseEvent(event);
}

void DeviceListView::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts only with the left button still held, a move of at least the platform's drag
    // distance in Manhattan length, and a row that is both focused and selected.
    if (drag_armed_ && (event->buttons() & Qt::LeftButton) && event->position().toPoint() != press_pos_ &&
        (event->position().toPoint() - press_pos_).manhattanLength() >= QApplication::startDragDistance() &&
        focused_selected_row() >= 0) {
        // Disarming first means one press starts at most one drag.
        drag_armed_ = false;
        hide_tip();
        QModelIndexList rows;
        for (int row : selected_rows()) rows << model_.index(row, 0);
        auto* drag = new QDrag(this);
        drag->setMimeData(model_.mimeData(rows));
        // exec runs the drag loop until the drop ends; only copying is offered.
        drag->exec(Qt::CopyAction);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

namespace {

bool takes(const QMimeData* data) {
    // Data is accepted when it carries the document's device format or URLs.
    return data && (data->hasFormat(QString::fromLatin1(Document::drag_format())) || data->hasUrls());
}

} // namespace

void DeviceListView::dragEnterEvent(QDragEnterEvent* event) {
    if (takes(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void DeviceListView::dragMoveEvent(QDragMoveEvent* event) {
    if (takes(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void DeviceListView::dropEvent(QDropEvent* event) {
    // Enter and move accept so the cursor shows a drop is possible, but the drop itself is refused
    // and nothing is taken.
    event->ignore();
}

void DeviceListView::mouseDoubleClickEvent(QMouseEvent* event) {
    hide_tip();
    // The base handler runs first so the click's selection is in place before the focused row is
    // read.
    QTableView::mouseDoubleClickEvent(event);
    const int row = focused_selected_row();
    if (row < 0) return;
    const DeviceRecord* r = model_.record(row);
    // Tells listeners whether the row is logged in; a row without a record sends false.
    Q_EMIT login_toggle_requested(r && r->logged_in);
}

int DeviceListView::row_of(const DeviceRecord* record) const {
    // A linear search over the shown rows; a record not shown gives -1.
    for (int row = 0; row < model_.rowCount(); ++row)
        if (model_.record(row) == record) return row;
    return -1;
}

DeviceSelection DeviceListView::selection() {
    DeviceSelection s;
    // Reads through the table in the view's direction, as model_.record does.
    for (int row : selected_rows()) s.selected.push_back(document_.table().get_item(row, model_.ascending()));
    // first stays at its default when no row is both focused and selected.
    if (const int row = focused_selected_row(); row >= 0) s.first = document_.table().get_item(row, model_.ascending());
    return s;
}

void DeviceListView::set_row_marker(const DeviceRecord& record, std::string_view m, bool on) {
    const int row = row_of(&record);
    // A record not in the list is ignored.
    if (row < 0) return;
    if (on) model_.add_marker(row, m);
    else model_.remove_marker(row, m);
}

} // namespace nw::gui
