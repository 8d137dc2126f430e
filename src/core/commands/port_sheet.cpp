/*
 * Models the COM port sheet without widgets and runs the command behind it. PortSheet keeps one
 * page per port, holding its current settings, three link mode copies (TCP server, TCP client,
 * UDP) and optional controls. Reads go through the injected PortReader, and controls are pulled
 * from a PageView before use and pushed back after a change. configure_com_ports builds the setup
 * and asks the operator through the sheet. It then writes each page's port to the first device, or
 * to every selected logged-in device of its model, compares the echoes and reports per device, and
 * it restarts the devices only when nothing failed or was cancelled.
 */
#include "commands/port_sheet.h"

#include "commands/device_actions.h"
#include "commands/login_commands.h"
#include "commands/settings_file.h"
#include "common/fixed_text.h"
#include "config/config_types.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace nw {

namespace {

// type through alias, without what the device reports of itself (capability bits, the extra word)
// and without the virtual COM flag, which belongs to the link settings.
void copy_serial_part(const PortSettings& from, PortSettings& to) {
    // The receiver's capability bits, virtual COM flag and extra word are saved here and written
    // back at the end, so the receiver keeps its own values.
    const std::uint8_t caps = to.type_caps;
    const std::uint8_t vcom = to.virtual_com;
    const std::uint16_t extra = to.extra_word;
    to.type = from.type;
    to.baud = from.baud;
    to.data_bits = from.data_bits;
    to.stop_bits = from.stop_bits;
    to.parity = from.parity;
    to.lan_port = from.lan_port;
    to.sn_delim_kind = from.sn_delim_kind;
    to.sn_delim_value = from.sn_delim_value;
    to.ns_delim_kind = from.ns_delim_kind;
    to.ns_delim_value = from.ns_delim_value;
    to.new_delimiter = from.new_delimiter;
    to.sn_flags = from.sn_flags;
    to.sn_timer = from.sn_timer;
    to.sn_len = from.sn_len;
    to.sn_char1 = from.sn_char1;
    to.sn_char2 = from.sn_char2;
    to.sn_spare = from.sn_spare;
    to.sn_max_bytes = from.sn_max_bytes;
    to.ns_flags = from.ns_flags;
    to.ns_timer = from.ns_timer;
    to.ns_len = from.ns_len;
    to.ns_char1 = from.ns_char1;
    to.ns_char2 = from.ns_char2;
    to.ns_spare = from.ns_spare;
    to.ns_max_bytes = from.ns_max_bytes;
    to.flow_control = from.flow_control;
    to.keep_serial_buffer = from.keep_serial_buffer;
    // The alias is copied as a whole fixed-size block, including any bytes after its terminator.
    std::memcpy(to.alias, from.alias, sizeof to.alias);
    to.type_caps = caps;
    to.virtual_com = vcom;
    to.extra_word = extra;
}

// link_mode through ext_len.
void copy_link_part(const PortSettings& from, PortSettings& to) {
    to.link_mode = from.link_mode;
    to.link_ip = from.link_ip;
    to.link_port = from.link_port;
    to.filter_ip = from.filter_ip;
    to.udp_local_port = from.udp_local_port;
    // The extension block is copied whole whatever its length, and ext_len travels with it so the
    // receiver reads the same amount.
    std::memcpy(to.ext, from.ext, sizeof to.ext);
    to.ext_len = from.ext_len;
}

// A local port moved by a difference of port numbers, kept within 1 … 65535.
std::uint16_t moved_port(int port, int by) {
    // Wraps once across the 1 … 65535 range. Port 65530 moved by 10 gives 65540, which becomes 5.
    // Port 3 moved by -5 gives -2, which becomes 65533.
    int v = port + by;
    if (v <= 0) v += 65535;
    if (v > 65535) v -= 65535;
    // A single wrap covers differences within ±65535. The clamp keeps anything larger inside the
    // range.
    return static_cast<std::uint16_t>(std::clamp(v, 1, 65535));
}

// The model is read within the record's fixed field size.
std::string model_of(const DeviceRecord& d) { return bounded_text(d.model, sizeof d.model); }

} // namespace

PortSheet::PortSheet(PortSheetSetup setup, Operator& op, PortReader reader)
    : setup_(std::move(setup)), op_(op), reader_(std::move(reader)) {
    // Pages are numbered from 1. A port_count of 0 leaves the sheet without pages.
    for (int p = 1; p <= setup_.port_count; ++p) {
        PortPage page;
        page.port = p;
        pages_.push_back(page);
    }
}

void PortSheet::pull(PortPage& p) {
    if (p.view && p.controls) p.view->pull(*p.controls);
}

void PortSheet::push(PortPage& p) {
    if (p.view && p.controls) p.view->push(*p.controls);
}

void PortSheet::read_into(std::vector<int> which, bool quiet) {
    if (which.empty()) return;
    // Makes one PortRead per page index and hands in the page's copies, so the reader can lay the
    // stored mode data over them. Stored data is asked for only with the large (Lu) template.
    std::vector<PortRead> reads;
    for (int i : which) {
        PortRead r;
        r.port = page(i).port;
        r.stored = setup_.lu();
        r.copies = page(i).copies;
        reads.push_back(r);
    }
    // Without a reader nothing is read, and every page keeps what it had.
    if (reader_) reader_(reads, quiet);
    for (std::size_t k = 0; k < reads.size(); ++k) {
        // A failed read leaves that page, including its copies, untouched.
        if (!reads[k].settings) continue;
        PortPage& p = page(which[k]);
        p.current = *reads[k].settings;
        p.copies = reads[k].copies;
        // The copy that mode_copy_index picks for the port's own mode becomes the settings just
        // read, so that mode's page shows what the port runs. The other two copies keep what the
        // reader laid over them.
        p.copies[static_cast<std::size_t>(mode_copy_index(p.current->link_mode))] = *p.current;
    }
}

void PortSheet::create_mode_page(PortPage& p, std::uint8_t mode, bool refill) {
    // Mode pages exist as controls only when the layout embeds them and the page already has
    // controls. With refill, an existing mode page is rebuilt from its copy, and what was typed
    // into it is lost.
    if (!layout().embedded_link_pages || !p.controls) return;
    LinkControls& l = p.controls->link;
    const bool lu = setup_.lu();
    switch (mode) {
    case link_mode::tcp_server:
        // The last argument is true only when the server page is being created for the first time.
        if (!l.server || refill) l.server = show_tcp_server(p.copies[0], lu, !l.server.has_value());
        break;
    case link_mode::tcp_client:
        if (!l.client || refill) l.client = show_tcp_client(p.copies[1], lu);
        break;
    case link_mode::udp:
        // The Lu template uses the extended UDP page, sized by the model's UDP group count. Other
        // templates use the plain UDP page. Mode 0 and any other mode create nothing.
        if (lu) {
            if (!l.udp_extended || refill) l.udp_extended = show_udp_tarvik(p.copies[2], setup_.udp_groups);
        } else if (!l.udp || refill) {
            l.udp = show_udp(p.copies[2]);
        }
        break;
    default:
        break;
    }
}

void PortSheet::show_controls(PortPage& p) {
    // Precondition: p.controls is set, because it is dereferenced here. Without settings the
    // serial part is emptied, and the link radio keeps whatever it held.
    PageControls& c = *p.controls;
    if (!p.current) {
        c.serial = empty_serial_controls(layout());
    } else {
        c.serial = show_serial(*p.current, layout());
        c.link.mode = mode_radio(p.current->link_mode);
    }
    // With one port there is nothing to apply to.
    if (setup_.device_serial_ports == 1 || page_count() == 1) c.serial.apply_enabled = false;
    // The link mode pages show their copies afresh: what was read replaces what was typed.
    if (c.link.server) create_mode_page(p, link_mode::tcp_server, true);
    if (c.link.client) create_mode_page(p, link_mode::tcp_client, true);
    if (c.link.udp || c.link.udp_extended) create_mode_page(p, link_mode::udp, true);
    // The checked mode's page is created only if it is still missing, so a page just refilled
    // above is not rebuilt.
    create_mode_page(p, c.link.mode, false);
    // The widgets receive the finished state once, after every change above.
    push(p);
}

void PortSheet::show_page(int i) {
    PortPage& p = page(i);
    // Only the first showing does anything. A page that already has settings, for example read by
    // apply_to_all or port_in_use, is shown from them without a new read.
    if (p.controls) return;
    p.controls = PageControls{};
    if (p.current) show_controls(p);
    else if (!refresh(i)) show_controls(p);
}

bool PortSheet::refresh(int i) {
    PortPage& p = page(i);
    // The old settings are saved and then cleared, so a successful read_into can be told apart
    // from a failed one. A failed read puts them back, so Refresh never loses what the page held.
    const auto before = p.current;
    p.current.reset();
    // This read is not quiet, so a connection failure is told to the operator.
    read_into({i}, false);
    if (!p.current) {
        p.current = before;
        return false;
    }
    if (!p.controls) p.controls = PageControls{};
    show_controls(p);
    return true;
}

void PortSheet::choose_mode(int i, std::uint8_t mode) {
    PortPage& p = page(i);
    if (!p.controls) return;
    // The widgets are pulled first, so values typed on the page survive the push that follows.
    pull(p);
    p.controls->link.mode = mode;
    create_mode_page(p, mode, false);
    push(p);
}

std::optional<LinkProblem> PortSheet::take_mode_page(PortPage& p, std::uint8_t mode) {
    const bool lu = setup_.lu();
    // Precondition: the page has controls.
    LinkControls& l = p.controls->link;
    if (layout().embedded_link_pages) {
        switch (mode) {
        case link_mode::tcp_server:
            // An embedded mode page that was never created leaves its copy unchanged and raises no
            // problem.
            return l.server ? take_tcp_server(*l.server, p.copies[0], lu) : std::nullopt;
        case link_mode::tcp_client:
            return l.client ? take_tcp_client(*l.client, p.copies[1], lu) : std::nullopt;
        case link_mode::udp:
            if (lu) {
                if (!l.udp_extended) return std::nullopt;
                if (auto problem = take_udp_tarvik(*l.udp_extended, p.copies[2])) return problem;
                // After a successful take, the copy's extension length follows the group count
                // held on the UDP page.
                p.copies[2].ext_len = static_cast<std::uint32_t>(ext_layout::udp_size(l.udp_extended->groups));
                return std::nullopt;
            }
            return l.udp ? take_udp(*l.udp, p.copies[2]) : std::nullopt;
        default:
            return std::nullopt;
        }
    }
    // The ZEMA page edits its copies in dialogs of their own ("O&ption..."): a copy that would be
    // written must pass the same checks, so that a mode chosen and never set up cannot send a
    // destination of 0.0.0.0.
    PortSettings scratch;
    switch (mode) {
    case link_mode::tcp_server:
        // The checks run on a scratch copy: a page is built from the stored copy and taken back at
        // once, and p.copies itself is not changed here.
        scratch = p.copies[0];
        return take_tcp_server(show_tcp_server(scratch, false), scratch, false);
    case link_mode::tcp_client:
        scratch = p.copies[1];
        return take_tcp_client(show_tcp_client(scratch, false), scratch, false);
    case link_mode::udp:
        scratch = p.copies[2];
        // A UDP copy that option_accepted turned into a two-LAN copy is checked with the two-LAN
        // page.
        if (scratch.link_mode == link_mode::udp_two_lan)
            return take_udp_two_lan(show_udp_two_lan(scratch), scratch);
        return take_udp(show_udp(scratch), scratch);
    default:
        return std::nullopt;
    }
}

std::optional<LinkProblem> PortSheet::take_settings(int i) {
    PortPage& p = page(i);
    // Nothing can be taken from a page that was never read or never shown.
    if (!p.current || !p.controls) return std::nullopt;
    pull(p);
    // The work starts from the current settings, so fields the controls do not cover keep their
    // values.
    PortSettings s = *p.current;
    const bool lu = setup_.lu();
    PortSettings& server = p.copies[0];
    PortSettings& client = p.copies[1];
    PortSettings& udp = p.copies[2];
    const std::uint8_t mode = p.controls->link.mode;
    // Mode 0 on the radio leaves the link mode as it was read.
    if (mode != 0) s.link_mode = mode;
    if (server.virtual_com == 0) server.virtual_com = 2;
    // A refusing mode page returns before s or p.current change, so the page keeps its previous
    // settings. The server copy's virtual_com may already have been set above.
    if (mode != 0)
        if (auto problem = take_mode_page(p, mode)) return problem;
    switch (mode) {
    case link_mode::tcp_server:
        // A copy is used only when its own link_mode shows that it holds data for that mode,
        // either because it was read in that mode or because option_accepted marked it. Otherwise
        // the destination fields are zeroed. With Lu the destination travels in the extension
        // block at a fixed size, and otherwise in the plain fields.
        if (server.link_mode == link_mode::tcp_server) {
            if (lu) {
                std::memcpy(s.ext, server.ext, sizeof s.ext);
                s.ext_len = ext_layout::server_size;
            } else {
                s.link_port = server.link_port;
                s.filter_ip = server.filter_ip;
                s.link_ip = server.link_ip;
            }
            s.virtual_com = server.virtual_com;
        } else {
            s.link_port = 0;
            s.filter_ip = 0;
            s.link_ip = 0;
            s.virtual_com = 2;
        }
        // The TCP modes clear the UDP local port.
        s.udp_local_port = 0;
        break;
    case link_mode::tcp_client:
        if (client.link_mode == link_mode::tcp_client) {
            if (lu) {
                std::memcpy(s.ext, client.ext, sizeof s.ext);
                s.ext_len = ext_layout::client_size;
            } else {
                s.link_port = client.link_port;
                s.link_ip = client.link_ip;
            }
            s.virtual_com = client.virtual_com;
        } else {
            s.link_port = 0;
            s.link_ip = 0;
            s.virtual_com = 2;
        }
        s.udp_local_port = 0;
        break;
    case link_mode::udp:
        s.virtual_com = 2;
        if (udp.link_mode == link_mode::udp) {
            if (lu) {
                std::memcpy(s.ext, udp.ext, sizeof s.ext);
                // For Lu UDP, the extension length follows the model's UDP group count from the
                // setup.
                s.ext_len = static_cast<std::uint32_t>(ext_layout::udp_size(setup_.udp_groups));
            } else {
                s.link_port = udp.link_port;
                s.udp_local_port = udp.udp_local_port;
                s.link_ip = udp.link_ip;
            }
        } else if (udp.link_mode == link_mode::udp_two_lan) {
            // A two-LAN copy switches the port to udp_two_lan even though the radio shows UDP.
            s.link_mode = link_mode::udp_two_lan;
            std::memcpy(s.ext, udp.ext, sizeof s.ext);
            s.ext_len = ext_layout::two_lan_size;
        } else {
            s.link_port = 0;
            s.udp_local_port = 0;
        }
        break;
    default:
        break;
    }
    // The serial controls are taken last, and p.current is replaced only after every step above
    // has passed.
    take_serial(p.controls->serial, layout(), s);
    p.current = s;
    return std::nullopt;
}

std::optional<LinkProblem> PortSheet::apply_to_all(int i, SheetPart part) {
    PortPage& sender = page(i);
    // A sender that was never read has nothing to give.
    if (!sender.current) return std::nullopt;
    // The sender takes its own controls first, so it sends what is on screen. A refusal is warned
    // about and returned, and no page receives anything.
    if (auto problem = take_settings(i)) {
        op_.message(problem->text, MessageKind::warning);
        return problem;
    }
    std::vector<int> missing;
    for (int j = 0; j < page_count(); ++j)
        if (j != i && !page(j).current) missing.push_back(j);
    read_into(missing, true); // a page that cannot be read is left out without a word
    // This copy of the sender is taken after take_settings, so it holds the values just typed.
    const PortSettings from = *sender.current;
    for (int j = 0; j < page_count(); ++j) {
        PortPage& r = page(j);
        if (j == i || !r.current) continue;
        // A shown receiver first takes its own controls, so its unsaved edits to the other part
        // survive. A refusal there is ignored, and the page keeps its previous settings.
        if (r.controls) (void)take_settings(j);
        PortSettings& to = *r.current;
        if (part == SheetPart::serial) {
            copy_serial_part(from, to);
        } else {
            copy_link_part(from, to);
            // The link part also replaces the receiver's copy for the sender's mode, so that
            // mode's page shows the new values.
            PortSettings& copy = r.copies[static_cast<std::size_t>(mode_copy_index(from.link_mode))];
            copy = to;
            // In the TCP modes the sender's virtual COM flag goes along too, because
            // copy_link_part does not carry it.
            if (from.link_mode == link_mode::tcp_server || from.link_mode == link_mode::tcp_client)
                copy.virtual_com = to.virtual_com = from.virtual_com;
            if (from.link_mode == link_mode::tcp_server || from.link_mode == link_mode::udp) {
                // For example, a sender on COM1 with local port 4001 gives COM3 the port 4003. The
                // port is read with ext_local_port and written at extension offset 0 of both the
                // settings and the copy.
                const std::uint16_t local = moved_port(ext_local_port(from), r.port - sender.port);
                set_ext_u16(to, 0, local);
                set_ext_u16(copy, 0, local);
            }
        }
        // A shown receiver is redrawn, and its mode pages are refilled from the copies.
        if (r.controls) show_controls(r);
    }
    return std::nullopt;
}

int PortSheet::port_in_use(int i, LocalPortKind kind, std::uint32_t value) {
    std::vector<int> missing;
    for (int j = 0; j < page_count(); ++j)
        if (j != i && !page(j).current) missing.push_back(j);
    // Pages not yet read are read quietly so they can be checked too. A page that cannot be read
    // and was never shown is skipped.
    read_into(missing, true);
    const bool lu = setup_.lu();
    // Compares the number typed into a field with the value asked about.
    const auto holds = [value](const std::string& text) { return typed_number(text) == value; };
    for (int j = 0; j < page_count(); ++j) {
        PortPage& r = page(j);
        if (j == i) continue;
        bool used = false;
        // A shown page answers only for the mode checked on its radio. When that mode's page was
        // never created, the stored copy answers instead, and with Lu the copy holds its port in
        // the extension block.
        if (r.controls) {
            // The page's own controls answer: its checked mode and that mode's page.
            pull(r);
            const LinkControls& l = r.controls->link;
            if (kind == LocalPortKind::tcp_server && l.mode == link_mode::tcp_server)
                used = l.server ? holds(l.server->local_port)
                                : (lu ? ext_local_port(r.copies[0]) : r.copies[0].link_port) == value;
            if (kind == LocalPortKind::udp && l.mode == link_mode::udp)
                used = l.udp_extended ? holds(l.udp_extended->local_port)
                       : l.udp        ? holds(l.udp->local_port)
                                      : (lu ? ext_local_port(r.copies[2]) : r.copies[2].udp_local_port) == value;
        } else if (r.current) {
            const PortSettings& s = *r.current;
            if (kind == LocalPortKind::tcp_server && s.link_mode == link_mode::tcp_server)
                used = (lu ? ext_local_port(s) : s.link_port) == value;
            // On a page that was never shown, every link mode numbered udp or above counts as UDP.
            if (kind == LocalPortKind::udp && s.link_mode >= link_mode::udp)
                used = (lu ? ext_local_port(s) : s.udp_local_port) == value;
        }
        // The first page that matches ends the search, and the warning names its port.
        if (used) {
            op_.message(OperatorText(port_text::local_port_taken, {std::to_string(r.port)}), MessageKind::warning);
            return r.port;
        }
    }
    // Ports are numbered from 1, so 0 can only mean that no other page uses the value.
    return 0;
}

void PortSheet::option_accepted(int i, std::uint8_t mode, bool two_lan) {
    PortPage& p = page(i);
    const bool lu = setup_.lu();
    // Marks the copy as holding that mode's data, so that take_settings uses it. With Lu the
    // extension length is set as well.
    switch (mode) {
    case link_mode::tcp_server:
        p.copies[0].link_mode = link_mode::tcp_server;
        if (lu) p.copies[0].ext_len = ext_layout::server_size;
        break;
    case link_mode::tcp_client:
        p.copies[1].link_mode = link_mode::tcp_client;
        if (lu) p.copies[1].ext_len = ext_layout::client_size;
        break;
    case link_mode::udp:
        // A two-LAN copy keeps its ext_len here. take_settings sets the two-LAN size when it takes
        // the copy.
        if (two_lan) {
            p.copies[2].link_mode = link_mode::udp_two_lan;
        } else {
            p.copies[2].link_mode = link_mode::udp;
            p.copies[2].ext_len = lu ? static_cast<std::uint32_t>(ext_layout::udp_size(setup_.udp_groups)) : 0;
        }
        break;
    default:
        break;
    }
}

std::optional<PortSheet::Refusal> PortSheet::accept() {
    // Every page is first marked valid again. Checking stops at the first refusal, so later pages
    // are neither taken nor marked.
    for (int j = 0; j < page_count(); ++j) {
        PortPage& p = page(j);
        p.valid = true;
        // Pages never read or never shown are left as they are.
        if (!p.current || !p.controls) continue;
        if (auto problem = take_settings(j)) {
            p.valid = false;
            op_.message(problem->text, MessageKind::warning);
            return Refusal{j, *problem};
        }
    }
    return std::nullopt;
}

bool can_configure_ports(const DeviceSelection& s) { return s.first != nullptr && s.first->logged_in; }

PortSheetSetup port_sheet_setup(const DeviceRecord& d, const DeviceSelection& selection, const ModelCatalog& catalog) {
    PortSheetSetup setup;
    setup.model = model_of(d);
    setup.ip = d.ip;
    setup.config_type = resolve_config_type(d, catalog);
    setup.page_template = template_for_type(setup.config_type);
    // The catalog's port count for the model takes precedence. The device's own count, capped at
    // 255, is used only when the catalog gives none.
    const std::int32_t ports =
        catalog.lookup_model_int(setup.model, kKeyPorts, static_cast<std::int32_t>(std::min<std::uint32_t>(d.serial_ports, 255)));
    // A count of 0 here makes the command refuse, reporting that the model has no COM port.
    setup.port_count = std::clamp<std::int32_t>(ports, 0, 255);
    // The UDP group count defaults to 8 and is held between 1 and ext_layout::max_groups.
    setup.udp_groups = std::clamp<std::int32_t>(catalog.lookup_model_int(setup.model, kKeyUdpDestinations, 8), 1,
                                                ext_layout::max_groups);
    setup.two_lan_udp = two_lan_udp_capable(setup.model, bounded_text(d.ap_info, sizeof d.ap_info));
    setup.device_serial_ports = d.serial_ports;
    setup.selected_count = static_cast<int>(selection.selected.size());
    return setup;
}

PortFollowUp port_follow_up(const PortSettings& s, bool lu) {
    PortFollowUp f;
    // Mode 0 is treated like a TCP client. With Lu a client reports TCP port 0, and any other mode
    // keeps role 2 with port 0.
    switch (s.link_mode) {
    case link_mode::tcp_server:
        f.tcp_port = lu ? ext_local_port(s) : s.link_port;
        f.role = 1;
        f.virtual_com = s.virtual_com == 1;
        break;
    case 0:
    case link_mode::tcp_client:
        f.tcp_port = lu ? 0 : s.link_port;
        f.role = 0;
        f.virtual_com = s.virtual_com == 1;
        break;
    default:
        break;
    }
    return f;
}

namespace {

// The checks of the two-port model before a port is written: the LAN port that serves it, and two
// ports in one link mode bound to one local port (the later one moves up by one).
struct BindCheck {
    std::uint8_t mode = 255;
    std::uint32_t value = 65535;
};

void check_port_binding(CommandContext& c, int port, PortSettings& s, BindCheck& previous) {
    // A LAN port that differs from the port number only raises a warning, and nothing is changed.
    if (s.lan_port != port)
        c.op.message(OperatorText(port_text::lan_mismatch, {std::to_string(port), std::to_string(s.lan_port)}),
                     MessageKind::warning);
    std::uint16_t* value = s.link_mode == link_mode::tcp_server ? &s.link_port
                           : s.link_mode == link_mode::udp      ? &s.udp_local_port
                                                                : nullptr;
    // A port without a local port still replaces previous, so each port is compared only with the
    // port just before it.
    if (value == nullptr) {
        previous = BindCheck{s.link_mode, 65535};
        return;
    }
    // If COM1 and COM2 are both UDP with local port 4001, COM2 is raised to 4002 and the operator
    // is told. The change lands in the settings about to be written.
    if (s.link_mode == previous.mode && *value == previous.value) {
        const std::uint16_t raised = moved_port(*value, 1);
        c.op.message(OperatorText(port_text::port_bind_same, {std::to_string(raised)}), MessageKind::warning);
        *value = raised;
    }
    // Every port is remembered, the first of a mode too, so that two neighbours are always compared.
    previous = BindCheck{s.link_mode, *value};
}

} // namespace

Report configure_com_ports(CommandContext& c) {
    Report report;
    c.workstation.hide_tip();
    const DeviceSelection& s = c.selection;
    // Without a focused, logged-in device the report stays empty.
    if (!can_configure_ports(s)) return report;
    // Device discovery stays paused until pause.release() after the results are collected, or
    // until this function returns.
    DiscoveryPause pause(c.workstation);
    DeviceRecord& first = *s.first;
    if (c.refuse_shared_address(first)) {
        report.devices.push_back({&first, Outcome::skipped});
        report.conclude();
        return report;
    }
    // A copy of the record is taken, so the reads and writes work on a snapshot of the focused
    // device.
    const DeviceRecord device = first;
    const PortSheetSetup setup = port_sheet_setup(device, s, c.exchange.catalog);
    if (setup.port_count <= 0) {
        c.op.message(OperatorText(port_text::no_ports, {setup.model}), MessageKind::warning);
        report.devices.push_back({&first, Outcome::not_supported});
        report.conclude();
        return report;
    }
    const bool lu = setup.lu();

    // The sheet reads through here: off the window thread, one progress view for a batch.
    PortReader reader = [&c, &device](std::vector<PortRead>& reads, bool quiet) {
        ConnectFailure failure;
        c.op.run_blocking(port_text::reading, [&](const std::atomic<bool>& cancel) {
            for (PortRead& r : reads) {
                // Cancelling stops the remaining reads, and their settings stay empty.
                if (cancel) break;
                ExchangeReport report;
                r.settings = get_port_settings(device, r.port, c.exchange, &report);
                if (!r.settings) {
                    // Only the first connection failure of a batch is kept, and it is told once
                    // afterwards unless the batch is quiet.
                    if (failure.kind == ConnectFailure::Kind::none) failure = report.connect_failure;
                    continue;
                }
                // Stored data is fetched only when stored is set (the Lu template), and only for
                // the two modes other than the port's own. Its result is ignored.
                if (!r.stored) continue;
                const int own = mode_copy_index(r.settings->link_mode);
                for (int k = 0; k < 3; ++k)
                    if (k != own)
                        (void)get_stored_link_data(device, static_cast<std::uint8_t>(5 + k),
                                                   r.copies[static_cast<std::size_t>(k)], c.exchange);
            }
        });
        if (!quiet)
            if (const auto text = connect_failure_text(failure)) c.op.message(*text, MessageKind::error);
    };
    PortSheet sheet(setup, c.op, reader);
    PortSheetPrompt prompt;
    prompt.sheet = &sheet;
    prompt.title = OperatorText(port_text::title, device_text_args(device));
    const auto answer = c.ask(prompt);
    if (!answer) {
        // Declining the sheet leaves the outcome to c.cancelled(), and nothing is written.
        report.outcome = c.cancelled();
        return report;
    }

    // The port status is read within its fixed field size. If it contains an 'A' or a 'B', the
    // operator must confirm, and declining cancels before anything is written.
    const std::string_view status(first.port_status, bounded_length(first.port_status, sizeof first.port_status));
    if (status.find_first_of("AB") != std::string_view::npos && !c.op.ask_yes_no(settings_text::connection_up)) {
        report.outcome = Outcome::cancelled;
        return report;
    }

    // The devices written: the first, or every selected logged-in device of exactly its model.
    const bool same_model = answer->apply_to_same_model && s.selected.size() > 1;
    std::vector<DeviceRecord*> walk;
    if (same_model) {
        for (DeviceRecord* r : s.selected) {
            // Devices that are not logged in or are of another model are skipped without a report
            // entry. The shared-address check is repeated only for devices other than the first,
            // which already passed it.
            if (!r->logged_in || model_of(*r) != setup.model) continue;
            if (r != &first && c.refuse_shared_address(*r)) {
                report.devices.push_back({r, Outcome::skipped});
                continue;
            }
            walk.push_back(r);
        }
    } else {
        walk.push_back(&first);
    }
    // Each device starts as done, and fail replaces only done, so the first failure per device
    // stands. A row starts at -1 and is replaced by what after_port_set returns, one chain per
    // device. told_connection limits the connection text to once per device.
    std::map<const DeviceRecord*, Outcome> outcomes;
    std::map<const DeviceRecord*, int> rows;
    std::map<const DeviceRecord*, bool> told_connection;
    for (DeviceRecord* r : walk) {
        outcomes[r] = Outcome::done;
        rows[r] = -1;
    }
    const auto fail = [&](DeviceRecord& r, int port, Outcome o, const ConnectFailure& why) {
        if (outcomes[&r] == Outcome::done) outcomes[&r] = o;
        // A cancellation is recorded without any message.
        if (o == Outcome::cancelled) return;
        if (!told_connection[&r])
            if (const auto text = connect_failure_text(why)) {
                told_connection[&r] = true;
                c.op.message(*text, MessageKind::error);
            }
        auto args = device_text_args(r);
        args.insert(args.begin(), std::to_string(port));
        c.op.message(OperatorText(port_text::set_failed, args), MessageKind::error);
    };

    // Both hooks are optional. The snapshot is taken before any write and dropped after the last
    // one.
    if (c.port_hooks.snapshot_redirector) c.port_hooks.snapshot_redirector();
    bool failed = false;
    bool cancelled = false;
    BindCheck previous;
    for (int i = 0; i < sheet.page_count() && !cancelled; ++i) {
        const PortPage& page = sheet.page(i);
        const int port = page.port;
        // Page 2 of 4 shows 50 percent.
        c.op.progress(100 * i / sheet.page_count(), {});
        // A page never shown, or whose read failed, is read now and written back as it is; one that
        // cannot be read is not written at all.
        std::optional<PortSettings> settings = page.current;
        const bool read_now = !settings;
        ExchangeReport read;
        if (read_now)
            c.op.run_blocking(OperatorText(port_text::writing, {std::to_string(port)}),
                              [&](const std::atomic<bool>&) { settings = get_port_settings(device, port, c.exchange, &read); });
        // An unreadable page is charged to the first device only, and no device is written for
        // that port.
        if (!settings) {
            failed = true;
            fail(first, port, outcome_of(read), read.connect_failure);
            continue;
        }
        // On the checked model, the binding check may move the local port before it is written to
        // every target.
        if (setup.model == kPortCheckModel) check_port_binding(c, port, *settings, previous);

        std::vector<DeviceRecord*> targets;
        for (DeviceRecord* r : walk)
            if (!(read_now && same_model && r->mac == device.mac)) targets.push_back(r);
        std::vector<DeviceRecord> copies;
        for (DeviceRecord* r : targets) copies.push_back(*r);
        // Results start as cancelled, so targets skipped after a cancel count as cancelled.
        std::vector<Outcome> results(targets.size(), Outcome::cancelled);
        std::vector<ConnectFailure> failures(targets.size());
        std::vector<PortSettings> written(targets.size());
        c.op.run_blocking(OperatorText(port_text::writing, {std::to_string(port)}), [&](const std::atomic<bool>& cancel) {
            for (std::size_t k = 0; k < copies.size(); ++k) {
                if (cancel) break;
                // Each target starts from the page's settings, and its own echo is compared with
                // what was sent to it.
                PortSettings wanted = *settings;
                PortSettings reported;
                ExchangeReport r;
                if (set_port_settings(copies[k], port, &wanted, c.exchange, &r, &reported)) {
                    // A device that echoes other values than it was sent did not take them.
                    const bool differ = !unconfirmed_fields(wanted, reported, r.seen, (r.seen & seen::type) != 0, lu).empty();
                    results[k] = differ ? Outcome::refused : Outcome::done;
                    written[k] = wanted;
                } else {
                    results[k] = outcome_of(r);
                    failures[k] = r.connect_failure;
                }
            }
        });
        for (std::size_t k = 0; k < targets.size(); ++k) {
            DeviceRecord& r = *targets[k];
            // Any cancelled target ends the page loop after this page.
            if (results[k] == Outcome::cancelled) cancelled = true;
            if (results[k] != Outcome::done) {
                failed = true;
                fail(r, port, results[k], failures[k]);
                continue;
            }
            // Only targets that reached done are passed to after_port_set, with the follow-up
            // computed from the settings sent to them, and each call receives that device's
            // previous row.
            if (c.port_hooks.after_port_set) {
                const PortFollowUp f = port_follow_up(written[k], lu);
                rows[&r] = c.port_hooks.after_port_set(r.ip, port, f.tcp_port, f.role, f.virtual_com, rows[&r]);
            }
        }
    }
    if (cancelled) {
        // After a cancel, every device still marked done is reported as cancelled, even one that
        // took all its ports.
        for (DeviceRecord* r : walk)
            if (outcomes[r] == Outcome::done) outcomes[r] = Outcome::cancelled;
    }
    if (c.port_hooks.drop_snapshot) c.port_hooks.drop_snapshot();
    for (DeviceRecord* r : walk) report.devices.push_back({r, outcomes[r]});
    report.conclude();
    pause.release();
    // After a failure or a cancel there is neither a success message nor a restart.
    if (failed || cancelled) return report;

    c.op.message(port_text::set_ok);
    // The devices take their new settings when they restart.
    for (DeviceRecord* r : walk) {
        // Each restart works on a copy of the record, and its result is ignored.
        DeviceRecord copy = *r;
        (void)send_reboot(c, copy);
    }
    return report;
}

} // namespace nw
