// The firmware transfers as plain blocking functions: the TCP firmware protocol on port 55952 in
// its hex mode ("Normal" devices, Intel HEX files) and binary mode ("ZEMA_Normal", with the magic
// check and the sequence of pauses and retries around it), and the Lu protocol on 55955/55950.
//
// They use no operator: progress goes to a callback and cancelling is a flag, so the command can
// run several devices at once on threads of its own. Every exit closes the connection; a transfer
// that fails or is cancelled after it began sends the cancel message (where the protocol has one)
// and is never reported as a success.
#pragma once

#include "config/tcp_channel.h"
#include "discovery/device_record.h"
#include "firmware/firmware_protocol.h"
#include "firmware/intel_hex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// Lines the transfers show while they wait (the progress view's text line).
namespace transfer_text {
inline constexpr const char* cannot_connect = "Can not connect to the device!";
inline constexpr const char* waiting_response = "Waiting for the response from the device.......";
inline constexpr const char* waiting_complete = "Waiting for remote complete signal...";
inline constexpr const char* erase_complete = "Waiting for remote complete signal...\nErase flash complete!";
inline constexpr const char* update_complete =
    "Waiting for remote complete signal...\nUpdate firmware complete!";
inline constexpr const char* all[] = {cannot_connect, waiting_response, waiting_complete, erase_complete,
                                      update_complete};
} // namespace transfer_text

struct FirmwareTimings {
    ChannelTimings channel;
    int reply_wait_ms = 2000;   // one wait for a reply ...
    int reply_waits = 5;        // ... this many times before the reply counts as missing
    int slice_ms = 100;         // the cancel flag is looked at this often while waiting
    int settle_ms = 250;        // before a transfer starts
    int zema_settle_ms = 10000; // after the ZEMA sequence's first magic check
    int zema_retry_pause_ms = 1000;
    int zema_attempts = 10;
    int gateway_wait_ms = 85000; // before the gateway tool takes over: the device restarts meanwhile
    int lu_second_ms = 1000;     // the Lu protocol counts its waits in seconds of this length
    int lu_first_answer_waits = 300;
    int lu_status_periods = 5;
    int lu_period_waits = 60;
};

// The largest image file taken; images are read whole before the first byte is sent.
inline constexpr std::uintmax_t kFirmwareFileSizeLimit = 64u * 1024 * 1024;

// Why a transfer did not succeed.
enum class FirmwareFailure {
    none,
    file,             // the image cannot be used (read error, HEX error, too short for a magic string)
    no_connection,    // the device's firmware port could not be reached
    refused,          // the device refused the transfer
    login_needed,     // the device asks for a login and the record carries none
    bad_login,        // wrong user name or password (-3)
    rejected,         // the image or model was rejected (-1)
    bad_magic,        // the image's magic string is not the device's (-2)
    no_answer,        // a reply did not come in time
    closed,           // the device closed the connection before the transfer was done
    bad_reply,        // a reply that does not answer what was sent
    cancelled,        // the operator cancelled
    tool_unavailable, // the fallback download tool is not there
};
const char* firmware_failure_name(FirmwareFailure failure);

struct TransferResult {
    // > 0 success; 0 failure; -1 image or model rejected; -2 wrong magic string; -3 wrong user
    // name or password (the codes the download command turns into messages).
    int code = 0;
    FirmwareFailure failure = FirmwareFailure::none;
    std::string detail;          // one line: what happened, for logs and reports
    std::size_t bytes_acked = 0; // image bytes the device acknowledged
    ConnectFailure connect_failure;
    bool tool_started = false;            // the result is the fallback tool's start, not a transfer
    std::string tool_program, tool_error; // a fallback program that could not be started

    bool ok() const { return code > 0; }
};

// What starting a fallback download program gave: whether it runs, and else why not (naming the
// program's file).
struct ToolStart {
    bool started = false;
    std::string program; // the file that was (or would have been) started
    std::string error;
    ToolStart() = default;
    ToolStart(bool s) : started(s) {}
};
// A fallback download program for a device and an image.
using ToolHook = std::function<ToolStart(const DeviceRecord&, const std::filesystem::path&)>;

// Progress and cancelling of one transfer, from whatever thread runs it.
struct TransferControl {
    const std::atomic<bool>* cancel = nullptr;
    // Image bytes acknowledged so far, of `total`.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // A line for the progress view while the device works on its own (the Lu protocol's waits),
    // with the seconds waited so far (-1: no count).
    std::function<void(std::string_view text, int seconds)> status;
    // A fallback download program for the device and image (the ZEMA sequence's gateway tool,
    // the Lu tool); empty when none is available.
    ToolHook gateway_tool, lu_tool;

    bool cancelled() const { return cancel != nullptr && cancel->load(); }
};

// An image as the transfers send it, read and checked before any connection is made.
struct FirmwareImage {
    std::filesystem::path path;
    bool hex = false;
    std::optional<HexImage> hex_image; // hex mode
    std::vector<std::uint8_t> bytes;   // binary modes: the whole file

    std::size_t size() const { return hex ? (hex_image ? hex_image->data_bytes : 0) : bytes.size(); }
};
// Reads `path` as an Intel HEX file (hex) or as raw bytes; nothing, with the reason in `error`
// (a HEX error names its line), when it cannot be used. A binary image for the magic check
// (`needs_magic`) holds at least the 16-byte magic string.
std::optional<FirmwareImage> load_firmware_image(const std::filesystem::path& path, bool hex,
                                                 bool needs_magic, std::string* error);

// The login reply's text decides: empty → 3 (accepted); 3 when it names "Model" and the device's
// model, else -1; and -3 whenever it says "incorrect" in any letter case.
int login_reply_result(std::string_view text, std::string_view model);
// Whether the device's expected magic string (a reply's payload, `length` bytes) is the image's:
// both read as texts up to their first NUL (at most 16 bytes); an empty expected text matches
// nothing.
bool magic_matches(const std::uint8_t* expected, std::size_t length, const std::uint8_t* image_magic);

// One transfer over the TCP firmware protocol: connect to 55952, in binary mode the magic check,
// hello, the login when asked for (with the record's user name and password; a record not logged
// in gives login_needed), the blocks, the end message. Codes as TransferResult.
TransferResult tcp_firmware_transfer(const DeviceRecord& device, const FirmwareImage& image,
                                     const FirmwareTimings& timings, const TransferControl& control);
// The "ZEMA_Normal" sequence: a magic check alone, a pause, up to zema_attempts binary transfers
// a second apart, and the gateway tool when the device cannot be reached. A wrong magic string,
// wrong credentials or a rejected image end the sequence at once: repeating cannot change them.
TransferResult zema_download(const DeviceRecord& device, const FirmwareImage& image,
                             const FirmwareTimings& timings, const TransferControl& control);
// The Lu protocol on 55950 (`special`) or 55955: header, 512-byte pieces each acknowledged with
// 'a', then "S001" and "S002". A "Lu_Normal" device that closes the connection after the header
// is handed to the Lu tool.
TransferResult lu_download(const DeviceRecord& device, const FirmwareImage& image, bool special,
                           bool ap_image, const FirmwareTimings& timings, const TransferControl& control);

} // namespace nw
