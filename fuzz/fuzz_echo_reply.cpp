// Received ICMP datagrams of the address probe: any bytes, read as a raw socket delivers them (with
// the IP header, whose length field may point anywhere) and as a datagram socket does.
#include "platform/icmp_echo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* bytes = size == 0 ? nullptr : data;
    (void)nw::is_echo_reply(bytes, size, true, 0x1234);
    (void)nw::is_echo_reply(bytes, size, false, 0x1234);
    return 0;
}
