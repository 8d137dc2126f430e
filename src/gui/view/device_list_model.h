// The device list's rows: a view of the device table (no copy), with the Caution column as the
// list keeps it. Rows are announced to views as the table changes them.
#pragma once

#include "discovery/device_list_markers.h"
#include "discovery/device_table.h"

#include <QAbstractTableModel>

namespace nw::gui {

class DeviceListModel : public QAbstractTableModel, public TableListener {
    Q_OBJECT
public:
    enum Column { ColNo, ColCaution, ColModel, ColIp, ColMac, ColHost, ColKernel, ColAp, ColumnCount };

    DeviceListModel(DeviceTable& table, QObject* parent = nullptr);
    ~DeviceListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    bool ascending() const override { return ascending_; }
    void set_ascending(bool ascending);
    DeviceTable& table() { return table_; }
    const DeviceRecord* record(int row) const { return table_.get_item(row, ascending_); }
    const QString caution(int row) const;

    // After add_or_refresh changed the table; after each removal of an aging pass; after a
    // rescan's restore.
    void record_changed();
    void partners_after_removal();
    void restore_markers();
    void add_marker(int row, std::string_view m);
    void remove_marker(int row, std::string_view m);
    // Rebuilds every row from the table (after a sort).
    void refresh_all();

    // TableListener
    void row_inserting(int row) override;
    void row_inserted(int row) override;
    void row_removing(int row) override;
    void row_removed(int row) override;
    void rows_resetting() override;
    void rows_reset() override;

Q_SIGNALS:
    void row_count_changed(int count);

private:
    void row_changed(int row);

    DeviceTable& table_;
    DeviceListMarkers markers_;
    bool ascending_ = true;
};

} // namespace nw::gui
