// Firmware transfers of a 1 MiB image in each mode (Intel HEX, binary, Lu) through the real
// transfer functions, against the stop-and-wait floor measured in the same run on the same link:
// the same blocks sent from a bare blocking socket, each waiting for its acknowledgement. Then
// the download command for 8 devices with 4 at once against one device alone. Prints the times,
// the blocks and the ratios (goals: transfer ≤ 1.3 × floor; 8 devices ≤ 2.5 × one).
// Run it with scripts/bench-firmware.sh.
#include "commands/firmware.h"
#include "firmware/firmware_protocol.h"
#include "firmware/firmware_transfer.h"
#include "firmware/intel_hex.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// 1 MiB is 1,048,576 bytes of image, both for the binary file and for the HEX file made from it.
constexpr std::size_t kImageSize = 1024 * 1024;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `snprintf` truncates the model and user name to their fields and always terminates them. The
// parsed address is dereferenced unchecked, so only valid address literals may be passed.
nw::DeviceRecord device(const char* ip, const char* model, std::uint8_t level) {
    nw::DeviceRecord r;
    std::snprintf(r.model, sizeof r.model, "%s", model);
    r.ip = *nw::parse_ipv4(ip);
    r.protocol_level = level;
    r.logged_in = 1;
    std::snprintf(r.user_name, sizeof r.user_name, "admin");
    return r;
}

// The 5-second receive limit makes a silent device fail the `recv` calls instead of blocking
// forever. A failed connect closes the descriptor and returns -1.
int connect_to(const nw::DeviceRecord& d, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = d.ip;
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A single `send` call: a short send counts as failure and is not retried.
bool send_all(int fd, const std::vector<std::uint8_t>& m) {
    return ::send(fd, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
}
// Loops until exactly `n` bytes have arrived. Peer close, an error or the receive time-out makes
// it return false.
bool recv_exact(int fd, std::uint8_t* out, std::size_t n) {
    for (std::size_t got = 0; got < n;) {
        const ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// The floor: the same messages on a bare blocking socket, one acknowledgement read per block.
struct Floor {
    double ms = 0;
    std::size_t blocks = 0;
    bool ok = false;
};

// Sends the same message order as a transfer. A binary image first sends its last `kFwMagicSize`
// bytes as the magic message, then hello, each block with one header-sized acknowledgement, then
// the end message. The clock starts before the magic, so that exchange is part of the floor.
Floor bare_tcp(const nw::DeviceRecord& d, const nw::FirmwareImage& image) {
    Floor f;
    const int fd = connect_to(d, nw::kFirmwarePort);
    if (fd < 0) return f;
    std::uint8_t reply[1024];
    bool ok = true;
    // `ok` short-circuits: after the first failure nothing more is sent or read, but the loops
    // still run and count blocks.
    const auto exchange = [&](const std::vector<std::uint8_t>& m, std::size_t reply_size) {
        ok = ok && send_all(fd, m) && recv_exact(fd, reply, reply_size);
    };
    const auto start = Clock::now();
    if (!image.hex) {
        const std::uint8_t* magic = image.bytes.data() + image.bytes.size() - nw::kFwMagicSize;
        ok = ok && send_all(fd, nw::fw_message(nw::FW_MAGIC, nw::kFwMagicParam, magic, nw::kFwMagicSize)) &&
             recv_exact(fd, reply, nw::kFwHeaderSize) && recv_exact(fd, reply + 8, nw::get_u16le(reply + 6));
    }
    exchange(nw::fw_message(nw::FW_HELLO, 0), nw::kFwHeaderSize);
    if (image.hex) {
        for (const nw::HexBlock& b : image.hex_image->blocks) {
            exchange(nw::fw_hex_block(b.address, b.data.data(), b.data.size()), nw::kFwHeaderSize);
            ++f.blocks;
        }
        // The end message carries a single range, the start and length covering the whole HEX
        // image.
        const nw::HexRange r = image.hex_image->range();
        ok = ok && send_all(fd, nw::fw_hex_end({{r.start, r.length}})) &&
             recv_exact(fd, reply, nw::kFwHeaderSize);
    } else {
        // Each block's parameter is its byte offset, and the last block may be shorter. With a
        // hypothetical 1000-byte block, 1 MiB makes 1049 blocks, and the last carries 576 bytes.
        for (std::size_t at = 0; at < image.bytes.size(); at += nw::kFwBinaryBlock) {
            const std::size_t n = std::min(nw::kFwBinaryBlock, image.bytes.size() - at);
            exchange(nw::fw_message(nw::FW_DATA, static_cast<std::uint32_t>(at), image.bytes.data() + at, n),
                     nw::kFwHeaderSize);
            ++f.blocks;
        }
        ok = ok && send_all(fd, nw::fw_message(nw::FW_END, static_cast<std::uint32_t>(image.bytes.size()))) &&
             recv_exact(fd, reply, nw::kFwHeaderSize);
    }
    f.ms = ms_since(start);
    f.ok = ok;
    ::close(fd);
    return f;
}

// The header is sent with the same two flags (false, true) that `main` passes to `lu_download`.
// Its reply is taken from one receive of any length.
Floor bare_lu(const nw::DeviceRecord& d, const nw::FirmwareImage& image) {
    Floor f;
    const int fd = connect_to(d, nw::kLuNormalFirmwarePort);
    if (fd < 0) return f;
    std::uint8_t reply[512];
    const auto start = Clock::now();
    bool ok = send_all(fd, nw::lu_header(static_cast<std::uint32_t>(image.bytes.size()), false, true)) &&
              ::recv(fd, reply, sizeof reply, 0) > 0;
    std::size_t tail = 0;
    // Each piece waits for one receive whose first byte must be 'a'. Any bytes after the 'a' are
    // counted as the start of the closing 8 bytes. `tail` is overwritten for every piece, so only
    // the last piece's extra bytes count.
    for (std::size_t at = 0; ok && at < image.bytes.size(); at += nw::kLuPiece) {
        const std::size_t n = std::min(nw::kLuPiece, image.bytes.size() - at);
        ok = send_all(fd, std::vector<std::uint8_t>(image.bytes.begin() + static_cast<long>(at),
                                                    image.bytes.begin() + static_cast<long>(at + n)));
        const ssize_t got = ok ? ::recv(fd, reply, sizeof reply, 0) : 0;
        ok = ok && got > 0 && reply[0] == 'a';
        tail = got > 1 ? static_cast<std::size_t>(got - 1) : 0;
        ++f.blocks;
    }
    // "S001" and "S002": eight bytes, some of which may have come with the last 'a'.
    while (ok && tail < 8) {
        const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
        ok = got > 0;
        tail += static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    }
    f.ms = ms_since(start);
    f.ok = ok;
    ::close(fd);
    return f;
}

// Answers every question with OK, picks no file, and runs blocking work on the calling thread with
// a cancel flag that is never set. The command therefore runs unattended, and its time includes no
// waiting for a person.
class QuietOperator : public nw::Operator {
  public:
    void message(const nw::OperatorText&, nw::MessageKind) override {}
    nw::Button ask(const nw::OperatorText&, nw::Buttons) override { return nw::Button::ok; }
    std::optional<std::string> pick_file(const nw::FilePrompt&) override { return std::nullopt; }
    void run_blocking(const nw::OperatorText&,
                      const std::function<void(const std::atomic<bool>&)>& work) override {
        std::atomic<bool> cancel{false};
        work(cancel);
    }
    void progress(int, const nw::OperatorText&) override {}
};

// Reports no endpoint, refuses every send and gives a clock of 0. The download command runs
// without any discovery side.
class NoWorkstation : public nw::Workstation {
  public:
    bool has_endpoint() override { return false; }
    bool send(const nw::ManagementPacket&) override { return false; }
    std::uint32_t now() override { return 0; }
    nw::Ipv4 requester() override { return 0; }
    void set_marker(nw::DeviceRecord&, std::string_view, bool) override {}
    void pause(bool) override {}
    void resume() override {}
    void resume_receiving() override {}
};

// Time per round trip is the floor time spread over the blocks: 512 ms over 1024 blocks prints
// 500.0 us. With a zero floor, both the per-trip time and the ratio print as 0.
void report(const char* mode, std::size_t blocks, double product_ms, const Floor& floor, bool ok) {
    std::printf(
        "%-7s %5zu blocks  transfer %8.1f ms  floor %8.1f ms (%.1f us per round trip)  ratio %.2f%s\n", mode,
        blocks, product_ms, floor.ms,
        floor.blocks ? floor.ms * 1000 / static_cast<double>(floor.blocks) : 0.0,
        floor.ms > 0 ? product_ms / floor.ms : 0.0, ok && floor.ok ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORKDIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    const fs::path work = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // A fixed seed, so every run writes the same image bytes, each the low byte of one 32-bit
    // draw.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(kImageSize);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    // The binary image ends with the magic string of the bench fleet's ZEMA device.
    std::fill(bytes.end() - 16, bytes.end(), 0);
    // The last 16 bytes are zeroed, then the 9-character name is written at their start, leaving 7
    // zero bytes after it.
    std::memcpy(bytes.data() + bytes.size() - 16, "ZEMA-4000", 9);
    const fs::path bin = work / "image.bin";
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The HEX file of the same bytes, as objcopy writes it, from address 0.
    const fs::path hex = work / "image.hex";
    // `objcopy` must be runnable from the shell; any non-zero exit stops the bench with status 1.
    if (std::system(("objcopy -I binary -O ihex " + bin.string() + " " + hex.string()).c_str()) != 0) {
        std::fprintf(stderr, "objcopy failed\n");
        return 1;
    }
    std::string error;
    const auto hex_image = nw::load_firmware_image(hex, true, false, &error);
    const auto bin_image = nw::load_firmware_image(bin, false, true, &error);
    if (!hex_image || !bin_image) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    nw::FirmwareTimings timings;
    // Setting the settle time to 0 keeps that wait out of every measured transfer and command.
    timings.settle_ms = 0;
    const nw::TransferControl control;
    const nw::DeviceRecord normal = device("198.18.40.10", "NS-2104", 1);
    const nw::DeviceRecord zema = device("198.18.40.20", "ZEMA-4000", 2);
    const nw::DeviceRecord lu = device("198.18.40.30", "Lu1234", 3);

    std::printf("1 MiB image, best of %d rounds each\n", rounds);
    bool all_ok = true;
    struct Mode {
        const char* name;
        const nw::DeviceRecord* device;
        const nw::FirmwareImage* image;
    };
    // HEX goes to the level-1 device, binary to the ZEMA device, whose magic matches the image
    // tail, and Lu to the level-3 device. Binary and Lu share one image.
    for (const Mode& m : {Mode{"hex", &normal, &*hex_image}, Mode{"binary", &zema, &*bin_image},
                          Mode{"lu", &lu, &*bin_image}}) {
        // Best of all rounds for each side. The floor's block count comes from the round with the
        // fastest floor, while the fastest transfer may come from another round.
        double best = 1e18, best_floor = 1e18;
        Floor floor;
        bool ok = true;
        for (int r = 0; r < rounds; ++r) {
            // Each round runs the floor just before the product transfer, so both see the same
            // link state.
            const Floor f =
                std::string(m.name) == "lu" ? bare_lu(*m.device, *m.image) : bare_tcp(*m.device, *m.image);
            if (f.ms < best_floor) {
                best_floor = f.ms;
                floor = f;
            }
            const auto start = Clock::now();
            const nw::TransferResult t =
                std::string(m.name) == "lu"
                    ? nw::lu_download(*m.device, *m.image, false, true, timings, control)
                    : nw::tcp_firmware_transfer(*m.device, *m.image, timings, control);
            best = std::min(best, ms_since(start));
            // One failed round, on either side, marks the whole mode as failed.
            ok = ok && t.ok() && f.ok;
            if (!t.ok()) std::fprintf(stderr, "%s: %s\n", m.name, t.detail.c_str());
        }
        report(m.name, floor.blocks, best, floor, ok);
        all_ok = all_ok && ok;
    }

    // The command for 8 devices, 4 at once, against one device alone.
    std::vector<nw::DeviceRecord> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(device(("198.18.40." + std::to_string(11 + i)).c_str(), "NS-2104", 1));
    // Each call copies the first `count` records, so every run starts from fresh records. The
    // selection points into those copies and is valid only inside the call.
    const auto command = [&](std::size_t count, int jobs) {
        QuietOperator op;
        NoWorkstation ws;
        nw::CommandContext c(op, ws);
        std::vector<nw::DeviceRecord> copies(eight.begin(), eight.begin() + static_cast<long>(count));
        for (auto& d : copies)
            c.selection.selected.push_back(&d);
        c.selection.first = c.selection.selected.front();
        nw::FirmwareRequest request;
        request.file = hex;
        request.apply_all = true;
        request.report = false;
        request.jobs = jobs;
        request.timings = timings;
        const auto start = Clock::now();
        const nw::Report r = nw::download_firmware(c, request);
        const double ms = ms_since(start);
        // Gives the elapsed milliseconds and whether the command's outcome was done.
        return std::make_pair(ms, r.outcome == nw::Outcome::done);
    };
    double one = 1e18, many = 1e18;
    bool ok = true;
    // The single-device and eight-device runs alternate each round, keeping the best time of each.
    for (int r = 0; r < rounds; ++r) {
        const auto a = command(1, 1);
        const auto b = command(8, 4);
        one = std::min(one, a.first);
        many = std::min(many, b.first);
        ok = ok && a.second && b.second;
    }
    std::printf(
        "command: 1 device %8.1f ms, 8 devices with 4 at once %8.1f ms, ratio %.2f (goal 2.5 or less)%s\n",
        one, many, many / one, ok ? "" : "  (FAILED)");
    // Exits 0 when every mode and every command run succeeded. The ratio goals are only printed,
    // not enforced.
    return all_ok && ok ? 0 : 1;
}
