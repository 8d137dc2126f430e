// CNodeweaveDoc: the user's settings and the device table, loaded when the program starts and
// saved when it ends.
#pragma once

#include "app/app_settings.h"
#include "discovery/device_table.h"
#include "platform/profile_store.h"

#include <memory>

namespace nw {
class Operator;
}

namespace nw::gui {

class Document {
public:
    // Loads the settings from `store` (the user's profile when null).
    explicit Document(std::unique_ptr<ProfileStore> store = nullptr, Operator* op = nullptr);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void save();
    ProfileStore& store() { return *store_; }
    AppSettings& settings() { return settings_; }
    DeviceTable& table() { return table_; }
    SearchCriteria& criteria() { return table_.criteria(); }

    // The clipboard format of the device drag: the name the maker's other tools (and the virtual
    // COM list) know it by.
    static const char* drag_format() { return "CorvanePortlyn"; }

private:
    std::unique_ptr<ProfileStore> store_;
    AppSettings settings_;
    DeviceTable table_;
    bool saved_ = false;
};

} // namespace nw::gui
