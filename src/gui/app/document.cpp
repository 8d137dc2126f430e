#include "app/document.h"

namespace nw::gui {

Document::Document(std::unique_ptr<ProfileStore> store, Operator* op)
    : store_(store ? std::move(store) : std::make_unique<ProfileStore>()) {
    load_settings(*store_, settings_, table_.criteria(), op);
    table_.set_sort_key(settings_.sort_type);
}

Document::~Document() { save(); }

void Document::save() {
    if (saved_) return;
    saved_ = true;
    settings_.sort_type = table_.sort_key();
    settings_.search_type = table_.criteria().search_type;
    settings_.terminal_only = table_.criteria().terminal_only ? 1 : 0;
    save_settings(*store_, settings_, table_.criteria());
}

} // namespace nw::gui
