/*
 * Runs discovery for a front end: the service owns the UDP endpoint, shares it with the receive
 * pipeline's worker through the atomic endpoint_ptr_, sends search sweeps, and merges each
 * received datagram into the device table, telling the observer what changed. on_tick_at drives
 * the timers: the hand-back of kept state a second after a rescan or sweep, periodic search
 * cycles, and locate repeats. start opens the endpoint and pipeline before the first cycle. stop
 * tears them down in the reverse order.
 */
#include "discovery/discovery_service.h"

#include "discovery/manual_device.h"
#include "platform/host.h"
#include "platform/log.h"

namespace nw {

namespace {
constexpr std::uint32_t kRescanRestoreDelayMs = 1000;
constexpr std::uint32_t kLocateRepeatMs = 3000;
constexpr int kMinSearchSeconds = 5;
} // namespace

void DiscoveryObserver::on_record_changed(DeviceTable&, bool) {}

// The default removes every doomed record and updates no view.
void DiscoveryObserver::on_aging(DeviceTable& table, bool ascending) {
    while (table.remove_next_doomed(ascending) >= 0) {
    }
}

DiscoveryService::DiscoveryService(DeviceTable& table, DiscoverySettings& settings, DiscoveryObserver& observer,
                                   PipelineSink& sink, TickSource now, Sleeper sleep)
    : table_(table), settings_(settings), observer_(observer), now_(std::move(now)), sleep_(std::move(sleep)),
      pipeline_([this] { return endpoint_ptr_.load(); }, sink) {
    // Taken at construction so the first periodic cycle waits a full period.
    last_search_tick_ = now_();
}

DiscoveryService::~DiscoveryService() { stop(); }

bool DiscoveryService::ensure_endpoint() {
    if (!endpoint_) {
        endpoint_ = std::make_unique<UdpEndpoint>(0, settings_.port);
        if (settings_.nic_selection != 0) endpoint_->set_bind_address(settings_.nic_bind_ip);
        endpoint_ptr_ = endpoint_.get();
    }
    // The endpoint is made once and kept, but opened on every call; success is a return of 1.
    return endpoint_->open(1) == 1;
}

bool DiscoveryService::replace_endpoint() {
    // Receiving is paused and the shared pointer cleared before the old endpoint is shut down and
    // freed, so the pipeline's lambda cannot hand out the freed endpoint.
    pipeline_.pause_receiving();
    endpoint_ptr_ = nullptr;
    if (endpoint_) endpoint_->shutdown();
    endpoint_.reset();
    const bool ok = ensure_endpoint();
    pipeline_.resume_receiving();
    return ok;
}

bool DiscoveryService::start() {
    // An endpoint that fails to open does not stop the start; only a pipeline failure returns
    // false.
    ensure_endpoint();
    if (!pipeline_.start()) return false;
    last_search_tick_ = now_();
    search_cycle(true);
    return true;
}

void DiscoveryService::stop() {
    // Set first so a sweep running in send_requests ends early.
    cancel_sweep_ = true;
    if (endpoint_) endpoint_->close(); // ends a receive in progress at once
    pipeline_.stop();
    endpoint_ptr_ = nullptr;
    if (endpoint_) endpoint_->shutdown();
    endpoint_.reset();
}

bool DiscoveryService::send_packet(const ManagementPacket& packet, Ipv4 destination) {
    // The hook takes every packet in place of the endpoint and always counts as sent.
    if (send_hook_) {
        send_hook_(packet, destination);
        return true;
    }
    return endpoint_ && endpoint_->send_to(packet.data(), kPacketSize, destination, settings_.port) == 1;
}

std::optional<Ipv4> DiscoveryService::bound_address() const {
    if (const UdpEndpoint* endpoint = endpoint_ptr_.load()) {
        const Ipv4 ip = endpoint->bind_ip();
        // A bind address of 0 means the endpoint listens on all adapters, which reads as no
        // address.
        return ip != 0 ? std::optional<Ipv4>(ip) : std::nullopt;
    }
    if (settings_.nic_selection == 0) return std::nullopt;
    return parse_ipv4(settings_.nic_bind_ip);
}

Ipv4 DiscoveryService::requester_for(Ipv4 destination) const {
    return workstation_address_for(destination, bound_address());
}

bool DiscoveryService::send_to_devices(const ManagementPacket& packet) {
    return can_send() && send_packet(packet, kLimitedBroadcast);
}

// The window-thread form: cancellable through stop(), no progress reports.
std::uint64_t DiscoveryService::send_requests() { return send_requests(&cancel_sweep_, {}); }

std::uint64_t DiscoveryService::send_requests(const std::atomic<bool>* cancel,
                                    const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    SearchSendContext context;
    context.progress = progress;
    context.broadcast = settings_.broadcast;
    context.requester = [this](Ipv4 to) { return requester_for(to); };
    context.send = [this](const ManagementPacket& p, Ipv4 to) { send_packet(p, to); };
    context.sleep = sleep_;
    // The window thread is busy for the whole sweep; the receive worker must run meanwhile so the
    // replies wait in the ring rather than overflow the socket.
    context.before_sweep = [this] { pipeline_.resume_receiving(); };
    context.cancel = cancel;
    return send_search_requests(table_.criteria(), context);
}

void DiscoveryService::search_cycle(bool counting) {
    // Nothing happens while discovery is paused or before an endpoint exists. Aging runs before
    // the requests go out.
    if (!search_enabled_ || !endpoint_) return;
    if (table_.age(counting) > 0) observer_.on_aging(table_, settings_.ascending);
    send_requests();
}

void DiscoveryService::handle_datagram(const std::uint8_t* data, std::size_t length) {
    const auto kind = classify(data, length);
    if (!kind) return;
    // Reset acknowledgements go to the observer and never reach the table.
    if (*kind == OP_RESET_ACK) {
        observer_.on_reset_ack(decode_reset_ack(data));
        return;
    }
    auto record = decode_reply(data, table_.criteria());
    if (!record) return;
    // Marks the record as subject to aging. A refresh does not copy manual, so a device entered by
    // hand that later replies keeps its manual mark.
    record->manual = 0;
    if (table_.add_or_refresh(*record) == 1) observer_.on_record_changed(table_, settings_.ascending);
}

int DiscoveryService::add_manual_device(Ipv4 ip, Ipv4 netmask, Ipv4 gateway, std::string_view model,
                                        int serial_ports) {
    const ManagementPacket reply = build_manual_reply(ip, netmask, gateway, model, serial_ports);
    // Default criteria, so the search filters cannot reject the record.
    auto record = decode_reply(reply.data(), SearchCriteria{});
    if (!record) return -1;
    record->manual = 1;
    const int changed = table_.add_or_refresh(*record);
    if (changed == 1) observer_.on_record_changed(table_, settings_.ascending);
    // add_or_refresh does not return an index, so the record's row is looked up by identity; -1
    // when the table was full and it is absent.
    for (int row = 0; row < table_.count(); ++row)
        if (same_identity(*table_.get_item(row, settings_.ascending), *record)) return row;
    return -1;
}

void DiscoveryService::on_datagram_ready(int slot, int length) {
    const std::uint8_t* data = pipeline_.slot_data(slot);
    if (data != nullptr && length > 0 && static_cast<std::size_t>(length) <= pipeline_.slot_size())
        handle_datagram(data, static_cast<std::size_t>(length));
    // The slot is released whether or not the datagram was valid, so the ring does not run out of
    // slots.
    pipeline_.release_slot(slot);
}

void DiscoveryService::on_tick() { on_tick_at(now_()); }

void DiscoveryService::on_tick_at(std::uint32_t now) {
    if (!endpoint_) return;
    // While a rescan restore is pending, no periodic cycle runs.
    if (rescan_tick_) {
        if (tick_since(now, *rescan_tick_) >= kRescanRestoreDelayMs) {
            last_search_tick_ = now;
            rescan_tick_.reset();
            table_.restore_kept();
            observer_.on_kept_restored();
        }
    } else if (settings_.search_seconds >= kMinSearchSeconds &&
               tick_since(now, last_search_tick_) >= static_cast<std::uint32_t>(settings_.search_seconds) * 1000u) {
        search_cycle(true);
        last_search_tick_ = now;
    }
    // Locate repeats run even while discovery is paused, as long as an endpoint exists; each
    // located device gets a new locate request every 3000 ms.
    for (int row = 0; row < table_.count(); ++row) {
        DeviceRecord* r = table_.get_item(row, settings_.ascending);
        if (r == nullptr || r->locate_tick == kNotLocating) continue;
        if (tick_since(now, r->locate_tick) >= kLocateRepeatMs) {
            send_packet(build_locate(*r), kLimitedBroadcast);
            r->locate_tick = locate_stamp(now);
        }
    }
}

void DiscoveryService::pause_discovery() {
    // Searching stops before receiving does; resume_discovery does the reverse, so no reply is
    // received while searching is off.
    search_enabled_ = false;
    pipeline_.pause_receiving();
}

void DiscoveryService::resume_discovery() {
    pipeline_.resume_receiving();
    search_enabled_ = true;
}

void DiscoveryService::rescan() {
    pause_discovery();
    // Kept state is set aside before the clear, which leaves kept_ alone. send_requests is called
    // directly, so this sweep ages no record, and rescan_tick_ starts the one-second wait before
    // the hand-back.
    table_.set_aside_kept();
    table_.clear();
    ensure_endpoint();
    send_requests();
    rescan_tick_ = now_();
    // Periodic cycles resume after a rescan, also after a range sweep.
    resume_discovery();
}

} // namespace nw
