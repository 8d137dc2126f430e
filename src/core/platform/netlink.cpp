/*
 * Reads and changes the kernel's interfaces, addresses, routes and neighbour entries over a route
 * netlink socket through libnl. Each public call opens its own socket with connect_route(). It
 * frees that socket, with every cache and address it made, through the unique_ptr deleters on each
 * return path. Reads copy libnl's caches into plain NetlinkInterface values, and changes build one
 * address or neighbour object whose result change_of() turns into a NetlinkChange. The route
 * lookup sends a hand-built RTM_GETROUTE and takes the interface from the first valid answer.
 */
#include "platform/netlink.h"

#include "platform/log.h"

#include <netlink/addr.h>
#include <netlink/errno.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/socket.h>

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace nw {

namespace {

struct SocketDeleter {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
};
using Socket = std::unique_ptr<nl_sock, SocketDeleter>;

// Null when the socket cannot be allocated or connected; only the connect failure is logged.
Socket connect_route() {
    Socket s(nl_socket_alloc());
    if (!s) return nullptr;
    if (int rc = nl_connect(s.get(), NETLINK_ROUTE); rc < 0) {
        log_line(LogCategory::tools, "netlink: cannot connect: %s", nl_geterror(rc));
        return nullptr;
    }
    return s;
}

struct CacheDeleter {
    void operator()(nl_cache* c) const { nl_cache_free(c); }
};
using Cache = std::unique_ptr<nl_cache, CacheDeleter>;

struct AddrDeleter {
    void operator()(nl_addr* a) const { nl_addr_put(a); }
};
using Addr = std::unique_ptr<nl_addr, AddrDeleter>;

// The bytes of `ip` go in as they lie in memory, so no byte order conversion happens here.
Addr ipv4_addr(Ipv4 ip) {
    return Addr(nl_addr_build(AF_INET, &ip, sizeof ip));
}

NetlinkChange change_of(int rc, const char* what) {
    if (rc >= 0) return NetlinkChange::done;
    log_line(LogCategory::tools, "netlink: %s: %s", what, nl_geterror(rc));
    // Every failure is logged, an existing entry included; only these codes get their own result,
    // and all others become failed.
    if (rc == -NLE_EXIST) return NetlinkChange::exists;
    if (rc == -NLE_PERM || rc == -NLE_NOACCESS) return NetlinkChange::not_permitted;
    return NetlinkChange::failed;
}

// An rtnl_addr for `address`/`prefix` on an interface, with the subnet's broadcast address.
struct RouteAddrDeleter {
    void operator()(rtnl_addr* a) const { rtnl_addr_put(a); }
};
using RouteAddr = std::unique_ptr<rtnl_addr, RouteAddrDeleter>;

RouteAddr make_address(unsigned index, Ipv4 address, int prefix, bool with_broadcast) {
    RouteAddr a(rtnl_addr_alloc());
    if (!a) return nullptr;
    rtnl_addr_set_ifindex(a.get(), static_cast<int>(index));
    rtnl_addr_set_family(a.get(), AF_INET);
    Addr local = ipv4_addr(address);
    if (!local) return nullptr;
    nl_addr_set_prefixlen(local.get(), prefix);
    if (rtnl_addr_set_local(a.get(), local.get()) < 0) return nullptr;
    rtnl_addr_set_prefixlen(a.get(), prefix);
    if (with_broadcast) {
        const Ipv4 broadcast = address | ~prefix_mask(prefix);
        Addr b = ipv4_addr(broadcast);
        // A broadcast that cannot be built or set is dropped, and the address still goes out
        // without it.
        if (b) (void)rtnl_addr_set_broadcast(a.get(), b.get());
    }
    return a;
}

} // namespace

Ipv4 prefix_mask(int prefix) {
    // Both ends are settled before the shift, since for prefix 0 the shift 1u << 32 would be
    // undefined; prefix 24 gives host-order 0xFFFFFF00 before the conversion.
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return ipv4_from_host(~((1u << (32 - prefix)) - 1));
}

std::optional<std::vector<NetlinkInterface>> netlink_interfaces() {
    Socket s = connect_route();
    if (!s) return std::nullopt;
    nl_cache* raw = nullptr;
    if (int rc = rtnl_link_alloc_cache(s.get(), AF_UNSPEC, &raw); rc < 0) {
        log_line(LogCategory::tools, "netlink: cannot read the interfaces: %s", nl_geterror(rc));
        return std::nullopt;
    }
    // The link cache is owned before `raw` is reused for the address cache, so it is freed on that
    // read's early return.
    Cache links(raw);
    if (int rc = rtnl_addr_alloc_cache(s.get(), &raw); rc < 0) {
        log_line(LogCategory::tools, "netlink: cannot read the addresses: %s", nl_geterror(rc));
        return std::nullopt;
    }
    Cache addresses(raw);

    std::vector<NetlinkInterface> out;
    for (nl_object* o = nl_cache_get_first(links.get()); o != nullptr; o = nl_cache_get_next(o)) {
        auto* link = reinterpret_cast<rtnl_link*>(o);
        NetlinkInterface i;
        i.index = static_cast<unsigned>(rtnl_link_get_ifindex(link));
        if (const char* name = rtnl_link_get_name(link)) i.name = name;
        i.loopback = (rtnl_link_get_flags(link) & IFF_LOOPBACK) != 0;
        // The hardware address is copied only when its length equals the MacAddress size;
        // otherwise it stays zero.
        if (nl_addr* mac = rtnl_link_get_addr(link); mac && nl_addr_get_len(mac) == i.mac.size())
            std::memcpy(i.mac.data(), nl_addr_get_binary_addr(mac), i.mac.size());
        out.push_back(std::move(i));
    }
    for (nl_object* o = nl_cache_get_first(addresses.get()); o != nullptr; o = nl_cache_get_next(o)) {
        auto* a = reinterpret_cast<rtnl_addr*>(o);
        // Only IPv4 entries with a four-byte local address count; each is attached to the
        // interface with the same index, and one whose index matches no link is dropped.
        if (rtnl_addr_get_family(a) != AF_INET) continue;
        nl_addr* local = rtnl_addr_get_local(a);
        if (local == nullptr || nl_addr_get_len(local) != sizeof(Ipv4)) continue;
        NetlinkAddress address;
        std::memcpy(&address.address, nl_addr_get_binary_addr(local), sizeof(Ipv4));
        address.prefix = rtnl_addr_get_prefixlen(a);
        const auto index = static_cast<unsigned>(rtnl_addr_get_ifindex(a));
        for (NetlinkInterface& i : out)
            if (i.index == index) i.addresses.push_back(address);
    }
    return out;
}

std::optional<unsigned> netlink_route_interface(Ipv4 destination) {
    Socket s = connect_route();
    if (!s) return std::nullopt;
    // A lone request and its one answer: no acknowledgement is asked for.
    nl_socket_disable_auto_ack(s.get());
    nl_msg* msg = nlmsg_alloc_simple(RTM_GETROUTE, NLM_F_REQUEST);
    if (msg == nullptr) return std::nullopt;
    rtmsg header{};
    header.rtm_family = AF_INET;
    // A 32-bit destination length asks for the route to exactly this address.
    header.rtm_dst_len = 32;
    if (nlmsg_append(msg, &header, sizeof header, NLMSG_ALIGNTO) < 0 ||
        nla_put(msg, RTA_DST, sizeof destination, &destination) < 0) {
        nlmsg_free(msg);
        return std::nullopt;
    }
    const int sent = nl_send_auto(s.get(), msg);
    nlmsg_free(msg);
    if (sent < 0) return std::nullopt;

    struct Result {
        std::optional<unsigned> index;
    } result;
    nl_socket_modify_cb(
        s.get(), NL_CB_VALID, NL_CB_CUSTOM,
        [](nl_msg* m, void* arg) -> int {
            nlattr* attrs[RTA_MAX + 1] = {};
            if (nlmsg_parse(nlmsg_hdr(m), sizeof(rtmsg), attrs, RTA_MAX, nullptr) == 0 && attrs[RTA_OIF])
                static_cast<Result*>(arg)->index = nla_get_u32(attrs[RTA_OIF]);
            return NL_STOP;
        },
        &result);
    // An error answer from the kernel arrives here as a negative code and is logged as no route.
    if (int rc = nl_recvmsgs_default(s.get()); rc < 0) {
        log_line(LogCategory::tools, "netlink: no route to %s: %s", format_ipv4(destination).c_str(),
                 nl_geterror(rc));
        return std::nullopt;
    }
    return result.index;
}

NetlinkChange netlink_add_address(unsigned index, Ipv4 address, int prefix) {
    Socket s = connect_route();
    if (!s) return NetlinkChange::failed;
    // NLM_F_EXCL makes an address that is already there come back as exists instead of being
    // replaced.
    RouteAddr a = make_address(index, address, prefix, true);
    if (!a) return NetlinkChange::failed;
    return change_of(rtnl_addr_add(s.get(), a.get(), NLM_F_EXCL), "adding an address");
}

NetlinkChange netlink_remove_address(unsigned index, Ipv4 address, int prefix) {
    Socket s = connect_route();
    if (!s) return NetlinkChange::failed;
    RouteAddr a = make_address(index, address, prefix, false);
    if (!a) return NetlinkChange::failed;
    return change_of(rtnl_addr_delete(s.get(), a.get(), 0), "removing an address");
}

NetlinkChange netlink_forget_neighbour(unsigned index, Ipv4 address) {
    Socket s = connect_route();
    if (!s) return NetlinkChange::failed;
    // The neighbour object is a raw pointer, so it is put at the end on every path after its
    // allocation.
    rtnl_neigh* n = rtnl_neigh_alloc();
    if (n == nullptr) return NetlinkChange::failed;
    rtnl_neigh_set_ifindex(n, static_cast<int>(index));
    rtnl_neigh_set_family(n, AF_INET);
    Addr dst = ipv4_addr(address);
    // A destination that cannot be built counts as out of memory, so the call ends as failed
    // without a log line.
    const int rc = dst ? rtnl_neigh_set_dst(n, dst.get()) : -NLE_NOMEM;
    const NetlinkChange change = rc < 0
                                     ? NetlinkChange::failed
                                     : change_of(rtnl_neigh_delete(s.get(), n, 0), "forgetting a neighbour");
    rtnl_neigh_put(n);
    return change;
}

} // namespace nw
