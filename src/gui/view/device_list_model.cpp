/*
 * Presents a DeviceTable to Qt views as an eight-column table and keeps the views in step with the
 * table. The model sets itself as the table's listener on construction and clears that on
 * destruction. The paired hooks row_inserting/row_inserted, row_removing/row_removed and
 * rows_resetting/rows_reset wrap Qt's matching begin and end notifications. Caution markers live
 * in markers_, which is rebuilt, shifted or patched with each change, and each table text is
 * fetched in the current sort order ascending_.
 */
#include "view/device_list_model.h"

#include "app/document.h"
#include "common/text.h"

#include <QColor>
#include <QMimeData>

namespace nw::gui {

DeviceListModel::DeviceListModel(DeviceTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {
    table_.set_listener(this);
    markers_.rebuild(table_, ascending_);
}

DeviceListModel::~DeviceListModel() { table_.set_listener(nullptr); }

int DeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.count(); }
int DeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

const QString DeviceListModel::caution(int row) const { return qs(markers_.text(row)); }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // Rows outside the table give an empty QVariant, even for a valid index.
    if (!index.isValid() || row < 0 || row >= table_.count()) return {};
    // Each cell is drawn in the same green, whatever the column.
    if (role == Qt::ForegroundRole) return QColor(64, 128, 64);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (role == Qt::ToolTipRole) return {}; // the list has its own device tip
    switch (index.column()) {
    case ColNo:
        return QString::number(row + 1);
    case ColCaution:
        return caution(row);
    case ColModel:
        return qs(table_.model_text(row, ascending_));
    case ColIp:
        return qs(table_.ip_text(row, ascending_));
    case ColMac:
        return qs(table_.mac_text(row, ascending_));
    case ColHost:
        // Host name and AP info are read as Latin-1, while the other columns go through qs.
        return QString::fromLatin1(table_.host_name_text(row, ascending_).c_str());
    case ColKernel:
        return qs(table_.kernel_text(row, ascending_));
    case ColAp:
        return QString::fromLatin1(table_.ap_info_text(row, ascending_).c_str());
    default:
        return {};
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by section, so this list and the column enum order must agree; the texts are
    // translated in the nw context.
    static const char* const headers[ColumnCount] = {"No.", "Caution", "Model", "IP Address", "MAC Address",
                                                    "Host Name", "Kernel", "AP Information"};
    if (section < 0 || section >= ColumnCount) return {};
    return QCoreApplication::translate("nw", headers[section]);
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList DeviceListModel::mimeTypes() const { return {QString::fromLatin1(Document::drag_format())}; }

// The drop side reads the device list's selection itself; the payload names the devices.
QMimeData* DeviceListModel::mimeData(const QModelIndexList& indexes) const {
    QStringList rows;
    for (const QModelIndex& index : indexes) {
        // Each selected row comes once per column, so only column 0 is kept, and each device is
        // listed once as "ip mac" on its own line.
        if (index.column() != 0) continue;
        rows << QString::fromLatin1("%1 %2").arg(qs(table_.ip_text(index.row(), ascending_)),
                                                 qs(table_.mac_text(index.row(), ascending_)));
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(Document::drag_format()), rows.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

void DeviceListModel::set_ascending(bool ascending) {
    // Skipped when the order is unchanged; otherwise each row's text changes, so the model resets
    // and the markers are rebuilt for the new order.
    if (ascending == ascending_) return;
    beginResetModel();
    ascending_ = ascending;
    markers_.rebuild(table_, ascending_);
    endResetModel();
}

void DeviceListModel::row_changed(int row) {
    if (row < 0 || row >= table_.count()) return;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void DeviceListModel::record_changed() {
    // Repaints only the rows whose markers changed, as markers_ reports them.
    for (int row : markers_.on_record_changed(table_, ascending_)) row_changed(row);
}

void DeviceListModel::partners_after_removal() {
    for (int row : markers_.on_row_removed(table_, ascending_)) row_changed(row);
}

void DeviceListModel::restore_markers() {
    markers_.restore_login_locate(table_, ascending_);
    // Repaints only the Caution column, over every row.
    if (table_.count() > 0) Q_EMIT dataChanged(index(0, ColCaution), index(table_.count() - 1, ColCaution));
}

void DeviceListModel::add_marker(int row, std::string_view m) {
    markers_.add(row, m);
    row_changed(row);
}

void DeviceListModel::remove_marker(int row, std::string_view m) {
    markers_.remove(row, m);
    row_changed(row);
}

void DeviceListModel::refresh_all() {
    beginResetModel();
    markers_.rebuild(table_, ascending_);
    endResetModel();
}

// Must be followed by row_inserted for the same row, since Qt needs each begin matched by its end.
void DeviceListModel::row_inserting(int row) { beginInsertRows({}, row, row); }

void DeviceListModel::row_inserted(int row) {
    markers_.insert_row(row);
    endInsertRows();
    // The numbers of the rows after it change.
    if (row + 1 < table_.count()) Q_EMIT dataChanged(index(row + 1, ColNo), index(table_.count() - 1, ColNo));
    Q_EMIT row_count_changed(table_.count());
}

void DeviceListModel::row_removing(int row) { beginRemoveRows({}, row, row); }

void DeviceListModel::row_removed(int row) {
    markers_.remove_row(row);
    endRemoveRows();
    // Rows from the removed position onward get new numbers, e.g. removing row 2 leaves 5 rows and
    // renumbers rows 2 to 4.
    if (row < table_.count()) Q_EMIT dataChanged(index(row, ColNo), index(table_.count() - 1, ColNo));
    Q_EMIT row_count_changed(table_.count());
}

void DeviceListModel::rows_resetting() { beginResetModel(); }

void DeviceListModel::rows_reset() {
    markers_.rebuild(table_, ascending_);
    endResetModel();
    Q_EMIT row_count_changed(table_.count());
}

} // namespace nw::gui
