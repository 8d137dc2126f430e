/*
 * Runs one FTP upload through a libcurl easy handle and turns its outcome into an FtpFailure and a
 * one-line detail. ftp_upload first checks the request and opens the local file. It then builds an
 * escaped URL from the server, port and remote path, sets the options on the handle and makes one
 * blocking curl_easy_perform call. During the transfer libcurl calls on_progress, which reaches
 * the request through a Progress record on the stack to report bytes and to abort when the cancel
 * flag is set. Afterwards classify uses the last server reply and the connect time to decide which
 * stage the failure belongs to, and the result is logged.
 */
#include "platform/ftp_client.h"

#include "platform/log.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

namespace nw {

// Gives the fixed name of each enumerator for logs; a value outside the enumeration falls past the
// switch to "unknown".
const char* ftp_failure_name(FtpFailure f) {
    switch (f) {
    case FtpFailure::none:
        return "none";
    case FtpFailure::file:
        return "file";
    case FtpFailure::connect:
        return "connect";
    case FtpFailure::credentials:
        return "credentials";
    case FtpFailure::login:
        return "login";
    case FtpFailure::upload:
        return "upload";
    case FtpFailure::cancelled:
        return "cancelled";
    }
    return "unknown";
}

namespace {

// curl_global_init must run before any handle is made and is not itself thread-safe, so call_once
// runs it once for the process however many threads upload at the same time.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state on_progress sees: the request, for its cancel flag and progress callback, and the
// local file size reported as the total. It lives on ftp_upload's stack for the whole
// curl_easy_perform call.
struct Progress {
    const FtpUploadRequest* request;
    std::size_t total;
};

// libcurl calls this repeatedly during the transfer, with the bytes uploaded so far as the last
// argument; the download counts are ignored. Returning nonzero makes libcurl stop with
// CURLE_ABORTED_BY_CALLBACK, which classify turns into cancelled, so a cancel takes effect at the
// next call rather than at once.
int on_progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    const auto* p = static_cast<Progress*>(data);
    if (p->request->cancel && p->request->cancel->load()) return 1;
    if (p->request->progress) p->request->progress(static_cast<std::size_t>(uploaded), p->total);
    return 0;
}

// What the library's code means for the operator: no connection, a refused login, a login that
// went wrong otherwise, or a file that did not arrive.
FtpFailure classify(CURLcode code, bool connected, long last_reply) {
    // Before "230 logged in" the last reply is the greeting or a request for the password.
    const bool logging_in = last_reply == 220 || last_reply == 331 || last_reply == 332;
    switch (code) {
    case CURLE_OK:
        return FtpFailure::none;
    case CURLE_ABORTED_BY_CALLBACK:
        return FtpFailure::cancelled;
    case CURLE_LOGIN_DENIED:
        return FtpFailure::credentials;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return FtpFailure::connect;
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // These codes mean the server said something unexpected or the link broke. If a reply or a
        // connect time was seen, this counts as a failed login; otherwise it counts as no
        // connection at all.
        return connected ? FtpFailure::login : FtpFailure::connect;
    case CURLE_OPERATION_TIMEDOUT:
        // With no connection a timeout is a connect failure. A last reply of 220, 331 or 332 means
        // it came before login finished. Any later reply, once the transfer is under way, makes it
        // an upload failure.
        return !connected ? FtpFailure::connect : logging_in ? FtpFailure::login : FtpFailure::upload;
    case CURLE_READ_ERROR:
        return FtpFailure::file;
    default:
        // Every other code is put down to the upload itself.
        return FtpFailure::upload;
    }
}

} // namespace

// The checks on the remote name and the local file come before any network activity, so a missing
// local file is reported as file and never reaches the server.
FtpResult ftp_upload(const FtpUploadRequest& r) {
    FtpResult result;
    // Records the failure in result and returns a copy of it, so each early exit is a single
    // return.
    const auto fail = [&](FtpFailure f, std::string detail) {
        result.failure = f;
        result.detail = std::move(detail);
        return result;
    };
    if (r.remote.empty()) return fail(FtpFailure::file, "no remote file name");
    std::error_code ec;
    // This size is both announced to the server as the upload size and handed to progress as the
    // total.
    const auto size = std::filesystem::file_size(r.local, ec);
    if (ec) return fail(FtpFailure::file, r.local.string() + ": " + ec.message());
    // Declared before the curl handle, so it outlives it: locals are destroyed in reverse order,
    // so curl_easy_cleanup runs before fclose on every return path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(r.local.c_str(), "rb"), &std::fclose);
    if (!file) return fail(FtpFailure::file, r.local.string() + ": cannot be opened");

    global_init();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return fail(FtpFailure::connect, "the FTP client cannot be set up");
    CURL* h = curl.get();
    // Each part of the remote path is escaped on its own, so no character of a name is read as URL
    // syntax; an absolute path starts at the server's root ("%2F"), else in the user's directory.
    std::string path = r.remote.front() == '/' ? "%2F" : "";
    // Example: "/fw/image.bin" starts "%2F" with from at 1, adds "fw" and "/", then "image.bin"
    // with no slash after it, giving "%2Ffw/image.bin". "a.bin" stays "a.bin" in the user's
    // directory.
    std::size_t from = r.remote.front() == '/' ? 1 : 0;
    while (from <= r.remote.size()) {
        const std::size_t slash = std::min(r.remote.find('/', from), r.remote.size());
        const std::string part = r.remote.substr(from, slash - from);
        // A trailing slash, a doubled slash or a bare "/" each leave an empty part and are refused
        // before any connection.
        if (part.empty()) return fail(FtpFailure::file, "the remote path " + r.remote + " has an empty part");
        std::unique_ptr<char, void (*)(void*)> escaped(
            curl_easy_escape(h, part.c_str(), static_cast<int>(part.size())), &curl_free);
        if (!escaped) return fail(FtpFailure::file, "the remote file name cannot be used");
        path += escaped.get();
        if (slash < r.remote.size()) path += "/";
        from = slash + 1;
    }
    const std::string url = "ftp://" + format_ipv4(r.server) + ":" + std::to_string(r.port) + "/" + path;
    // On failure libcurl writes a readable message here. The buffer is zeroed so an empty one can
    // be told apart and the generic text for the code used instead.
    char error[CURL_ERROR_SIZE] = {};
    Progress progress{&r, static_cast<std::size_t>(size)};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only ftp is accepted for this handle, whatever the URL holds.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, r.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, r.password.c_str());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READDATA, file.get());
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L); // TYPE I
    curl_easy_setopt(h, CURLOPT_FTPPORT, "-");     // active mode, from the control connection's address
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPRT, 0L); // plain PORT, which every device server knows
    // A missing remote directory makes the upload fail instead of being created.
    curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout_ms));
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(r.accept_timeout_ms));
    // Together with the next option, this ends the transfer with CURLE_OPERATION_TIMEDOUT when
    // under 1 byte per second moves for stall_seconds, for example 30 seconds without progress;
    // classify then picks the stage from the last reply.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.stall_seconds));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*"); // the device is on the local network
    // Progress calls are off by default; without this, on_progress, and with it cancel, would
    // never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(h);
    long response = 0;
    // Both values stay 0 when the library never got that far, which is what connected below relies
    // on.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response);
    curl_off_t connect_time = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connect_time);
    result.library_code = static_cast<int>(code);
    // A reply from the server means the connection was made.
    const bool connected = connect_time > 0 || response > 0;
    result.failure = classify(code, connected, response);
    if (result.ok()) {
        result.detail = std::to_string(size) + " bytes stored as " + r.remote;
    } else {
        // On a refused password, for example, the detail is the library's message followed by "
        // (last reply 530)".
        result.detail = std::string(error[0] ? error : curl_easy_strerror(code));
        if (response > 0) result.detail += " (last reply " + std::to_string(response) + ")";
    }
    // Logged on success and failure alike, with the same detail the caller gets.
    log_line(LogCategory::firmware, "FTP upload of %s to %s: %s", r.local.c_str(),
             format_ipv4(r.server).c_str(), result.detail.c_str());
    return result;
}

} // namespace nw
