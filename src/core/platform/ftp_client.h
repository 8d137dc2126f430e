// Uploading one file to a device over FTP (libcurl): binary type, active mode (the device connects
// back for the data), the user name and password handed to the library, never put into a URL or
// a command line. Every wait is bounded; a transfer can be cancelled.
#pragma once

#include "common/address.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace nw {

// Where an upload stopped.
enum class FtpFailure {
    none,
    file,        // the local file cannot be read, or there is no remote name
    connect,     // no control connection (refused, unreachable, timed out)
    credentials, // the server refused the user name or the password
    login,       // the login failed otherwise (an unexpected greeting or reply)
    upload,      // logged in, and the file did not arrive whole
    cancelled,
};
const char* ftp_failure_name(FtpFailure failure);

struct FtpUploadRequest {
    Ipv4 server{};
    std::uint16_t port = 21;
    std::string user, password;
    std::filesystem::path local;
    std::string remote; // a name in the user's directory on the server, or an absolute path
    int connect_timeout_ms = 10000;
    int accept_timeout_ms = 10000; // the server's data connection in active mode
    int stall_seconds = 30;        // no byte moved this long ends the upload
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct FtpResult {
    FtpFailure failure = FtpFailure::none;
    std::string detail; // one line, for logs and reports
    int library_code = 0;
    bool ok() const { return failure == FtpFailure::none; }
};

FtpResult ftp_upload(const FtpUploadRequest& request);

} // namespace nw
