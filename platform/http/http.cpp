// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP layer on libcurl's easy interface: one handle per fetch, its
// limits set on the handle, the body counted in the write callback (the
// size limit of this libcurl does not stop a body of unknown length), and
// the stop flag read in the progress callback, so that a fetch is told to
// stop and never killed. Leaves out uploads, cookies, and every scheme but
// http, https and file.
#include "http.h"
#include "httpseam.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// HttpFetch runs the whole transfer on the calling thread. It puts a Transfer on its stack, which
// libcurl hands back to TakeBody, CheckStop and OpenSocket while the transfer runs; ResultOf then
// turns libcurl's code and the flags left there into one HTTPRESULT. The body grows inside the
// caller's HTTPFETCH, which HttpFetch resets without freeing, so HttpFree must come before the
// same one is used again. Fetches share only the one-time libcurl setup, the bundle path and the
// connect delay.
std::once_flag CurlReady;
// Written only under CurlReady; a setup that failed is remembered and not tried again.
bool CurlInitialised = false;

std::mutex SeamLock;
std::string TrustedBundle;
std::atomic<int> ConnectDelay{0};

struct Transfer {
    HTTPFETCH* fetch;
    size_t room;
    bool tooLarge;
    bool noMemory;
    const std::atomic<bool>* stop;
    bool headersBegun;  // the status line came
    bool headersDone;   // the blank line after the last header came
};

bool Stopped(const Transfer* t) { return t->stop && t->stop->load(); }

size_t TakeBody(char* data, size_t size, size_t count, void* context) {
    Transfer* t = static_cast<Transfer*>(context);
    size_t bytes = size * count;
    HTTPFETCH* fetch = t->fetch;
    // Subtracting keeps the test from overflowing, and length never passes the limit, so the
    // difference can't wrap. A body of exactly the limit is accepted.
    if (bytes > HTTP_BODY_LIMIT - fetch->length) {
        t->tooLarge = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    if (fetch->length + bytes + 1 > t->room) {
        // Doubling keeps reallocations few: a first piece of 20000 bytes needs 20001, so room goes
        // from 16384 to 32768.
        size_t room = t->room ? t->room : 16384;
        while (room < fetch->length + bytes + 1) room *= 2;
        // The cap still holds the piece and its NUL, since the test above bounds length + bytes by
        // the limit.
        if (room > HTTP_BODY_LIMIT + 1) room = HTTP_BODY_LIMIT + 1;
        // Kept apart from fetch->body so that on failure the old block is still owned by the fetch
        // and freed by HttpFree.
        char* grown = static_cast<char*>(realloc(fetch->body, room));
        if (!grown) {
            t->noMemory = true;
            return 0;
        }
        fetch->body = grown;
        t->room = room;
    }
    memcpy(fetch->body + fetch->length, data, bytes);
    fetch->length += bytes;
    fetch->body[fetch->length] = '\0';
    return bytes;
}

// libcurl hands over whole header lines only: a line past its limit never
// comes, so headers begun and not done at a failure tell that line.
size_t TakeHeader(char* data, size_t size, size_t count, void* context) {
    Transfer* t = static_cast<Transfer*>(context);
    size_t bytes = size * count;
    t->headersBegun = true;
    t->headersDone = bytes <= 2 && (bytes == 0 || data[0] == '\r' || data[0] == '\n');
    return bytes;
}

// A non-zero return makes libcurl abort the transfer. On an idle connection libcurl calls this
// about once a second, so a stop may take that long to be seen.
int CheckStop(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return Stopped(static_cast<const Transfer*>(context)) ? 1 : 0;
}

// The seam's delay, in slices, so that a stop is seen within one.
curl_socket_t OpenSocket(void* context, curlsocktype, struct curl_sockaddr* address) {
    const Transfer* t = static_cast<const Transfer*>(context);
    // The delay is rounded up to whole slices: 120 leaves 70, then 20, so three slices make 150
    // ms.
    for (int left = ConnectDelay.load(); left > 0 && !Stopped(t); left -= 50) {
        timespec slice{0, 50 * 1000000L};
        nanosleep(&slice, nullptr);
    }
    if (Stopped(t)) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// 127.0.0.0/8 or ::1, as the text of an address (curl gives an IPv6
// host of a URL in its brackets, its primary address without them).
bool IsLoopbackAddress(const char* text) {
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) == 1) return (ntohl(a.s_addr) >> 24) == 127;
    char bare[INET6_ADDRSTRLEN];
    size_t length = strlen(text);
    if (length >= 2 && text[0] == '[' && text[length - 1] == ']' && length - 2 < sizeof bare) {
        memcpy(bare, text + 1, length - 2);
        bare[length - 2] = '\0';
        text = bare;
    }
    in6_addr a6{};
    return inet_pton(AF_INET6, text, &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
}

// The URL's scheme and one other part of it, each libcurl's copy (free
// them with curl_free) or null when the URL does not parse or lacks it.
void UrlParts(const char* url, CURLUPart part, unsigned flags, char** scheme, char** value) {
    *scheme = *value = nullptr;
    CURLU* parsed = curl_url();
    if (!parsed) return;
    if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, scheme, 0) == CURLUE_OK)
        curl_url_get(parsed, part, value, flags);
    curl_url_cleanup(parsed);
}

bool IsLoopbackHost(const char* host) { return strcmp(host, "localhost") == 0 || IsLoopbackAddress(host); }

// True when the fetch ended at a file, or at 127.0.0.0/8 or ::1 through a URL
// that itself names loopback (not a remote host reached through a proxy
// on this machine).
bool CameFromLoopback(CURL* handle) {
    char* effective = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    UrlParts(effective, CURLUPART_HOST, 0, &scheme, &host);
    bool loopback = false;
    if (scheme && strcmp(scheme, "file") == 0) {
        loopback = true;
    } else if (host && IsLoopbackHost(host)) {
        char* ip = nullptr;
        loopback = curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip && IsLoopbackAddress(ip);
    }
    curl_free(scheme);
    curl_free(host);
    return loopback;
}

// What a file:// URL names, looked at before libcurl opens it: a folder
// reads as an empty list there, and a FIFO would block the fetch past its
// time limit. HTTP_OK for a file, or for anything that is not one to look at.
HTTPRESULT LookAtFile(const char* url) {
    char* scheme = nullptr;
    char* path = nullptr;
    UrlParts(url, CURLUPART_PATH, CURLU_URLDECODE, &scheme, &path);
    HTTPRESULT result = HTTP_OK;
    struct stat info{};
    if (scheme && strcmp(scheme, "file") == 0 && path && stat(path, &info) == 0 && !S_ISREG(info.st_mode))
        result = S_ISDIR(info.st_mode) ? HTTP_FOLDER : HTTP_NOT_A_FILE;
    curl_free(scheme);
    curl_free(path);
    return result;
}

HTTPRESULT ResultOf(CURLcode code, const Transfer& t, long status, long redirects) {
    if (Stopped(&t)) return HTTP_STOPPED;
    switch (code) {
    case CURLE_OK: return (status == 0 || (status >= 200 && status < 300)) ? HTTP_OK : HTTP_STATUS;
    case CURLE_WRITE_ERROR: return t.tooLarge ? HTTP_TOO_LARGE : HTTP_FAILED;
    case CURLE_FILESIZE_EXCEEDED: return HTTP_TOO_LARGE;
    case CURLE_OPERATION_TIMEDOUT: return HTTP_TIMED_OUT;
    case CURLE_ABORTED_BY_CALLBACK: return HTTP_STOPPED;
    case CURLE_TOO_MANY_REDIRECTS: return HTTP_REDIRECTS;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return HTTP_UNTRUSTED;
    // The scheme of the URL given was checked first: one refused after a
    // redirect is the redirect's.
    case CURLE_UNSUPPORTED_PROTOCOL: return redirects > 0 ? HTTP_REDIRECT_REFUSED : HTTP_BAD_URL;
    case CURLE_URL_MALFORMAT: return HTTP_BAD_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HTTP_NO_HOST;
    case CURLE_COULDNT_CONNECT: return HTTP_NO_CONNECT;
    // libcurl before 8.6 says a header line past its limit is out of memory.
    case CURLE_OUT_OF_MEMORY: return t.headersBegun && !t.headersDone && !t.noMemory ? HTTP_HEADER_TOO_LARGE : HTTP_FAILED;
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE: return t.headersDone ? HTTP_FAILED : HTTP_HEADER_TOO_LARGE;
#endif
    default: return HTTP_FAILED;
    }
}

}  // namespace

// Null or "" goes back to libcurl's own choice of certificates. A fetch already under way keeps
// the path it copied.
void HttpTrustCaBundle(const char* path) {
    std::lock_guard<std::mutex> guard(SeamLock);
    TrustedBundle = path ? path : "";
}

void HttpDelayConnect(int milliseconds) { ConnectDelay = milliseconds < 0 ? 0 : milliseconds; }

int HttpInit() {
    std::call_once(CurlReady, [] { CurlInitialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return CurlInitialised ? 1 : 0;
}

HTTPRESULT HttpFetch(const char* url, int timeoutSeconds, const std::atomic<bool>* stop, HTTPFETCH* fetch) {
    *fetch = HTTPFETCH{};
    fetch->timeLimit = timeoutSeconds > 0 ? timeoutSeconds : 1;
    if (!url) return HTTP_BAD_URL;
    HTTPRESULT file = LookAtFile(url);
    if (file != HTTP_OK) return file;
    if (!HttpInit()) {
        snprintf(fetch->error, sizeof fetch->error, "%s", "libcurl could not be set up");
        return HTTP_FAILED;
    }
    CURL* handle = curl_easy_init();
    if (!handle) {
        snprintf(fetch->error, sizeof fetch->error, "%s", "out of memory");
        return HTTP_FAILED;
    }
    Transfer t{fetch, 0, false, false, stop, false, false};
    char error[CURL_ERROR_SIZE] = "";
    std::string bundle;
    {
        std::lock_guard<std::mutex> guard(SeamLock);
        bundle = TrustedBundle;
    }

    curl_easy_setopt(handle, CURLOPT_URL, url);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A list on the web must never lead to a file of this machine.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, (long)HTTP_REDIRECT_LIMIT);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, (long)fetch->timeLimit);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)HTTP_BODY_LIMIT);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!bundle.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.c_str());
    // Threads: no alarm signals for the lookup's time limit.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A lookup still running when the fetch ends is left to finish on its
    // own rather than waited for.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "brisvue");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, TakeHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckStop);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &fetch->status);
    long redirects = 0;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    HTTPRESULT result = ResultOf(code, t, fetch->status, redirects);
    if (result == HTTP_OK) fetch->fromLoopback = CameFromLoopback(handle);
    char* effective = nullptr;
    if (result == HTTP_REDIRECT_REFUSED && curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective)
        HttpMaskUrl(effective, fetch->redirect, sizeof fetch->redirect);
    if (code != CURLE_OK)
        snprintf(fetch->error, sizeof fetch->error, "%s", t.noMemory ? "out of memory"
                                                          : error[0]  ? error
                                                                      : curl_easy_strerror(code));
    curl_easy_cleanup(handle);
    return result;
}

void HttpFree(HTTPFETCH* fetch) {
    free(fetch->body);
    *fetch = HTTPFETCH{};
}

int HttpDescribe(HTTPRESULT result, const HTTPFETCH* fetch, char* buffer, size_t size) {
    switch (result) {
    case HTTP_OK: return snprintf(buffer, size, "%s", "fetched");
    case HTTP_STATUS: return snprintf(buffer, size, "HTTP %ld", fetch ? fetch->status : 0L);
    case HTTP_TOO_LARGE: return snprintf(buffer, size, "%s", "larger than 1 MiB");
    case HTTP_TIMED_OUT: return snprintf(buffer, size, "timed out after %d s", fetch ? fetch->timeLimit : 0);
    case HTTP_STOPPED: return snprintf(buffer, size, "%s", "stopped");
    case HTTP_REDIRECTS: return snprintf(buffer, size, "%s", "too many redirects");
    case HTTP_UNTRUSTED: return snprintf(buffer, size, "%s", "certificate not trusted");
    case HTTP_BAD_URL: return snprintf(buffer, size, "%s", "not an http, https or file URL");
    case HTTP_NO_HOST: return snprintf(buffer, size, "%s", "host not found");
    case HTTP_NO_CONNECT: return snprintf(buffer, size, "%s", "can't connect");
    case HTTP_REDIRECT_REFUSED:
        return snprintf(buffer, size, "refused a redirect to %s", fetch && fetch->redirect[0] ? fetch->redirect : "another scheme");
    case HTTP_HEADER_TOO_LARGE: return snprintf(buffer, size, "%s", "a header too large");
    case HTTP_FOLDER: return snprintf(buffer, size, "%s", "a folder, not a file");
    case HTTP_NOT_A_FILE: return snprintf(buffer, size, "%s", "not a regular file");
    case HTTP_FAILED: break;
    }
    return snprintf(buffer, size, "%s", fetch && fetch->error[0] ? fetch->error : "failed");
}

size_t HttpMaskUrl(const char* url, char* buffer, size_t size) {
    if (!url) url = "";
    const char* scheme = strstr(url, "://");
    const char* start = scheme ? scheme + 3 : url;
    // The search ends with the host part, so an '@' in a path or query is not taken for a login.
    const char* end = start + strcspn(start, "/?#");
    const char* at = nullptr;
    // The last '@' counts, so a password that itself contains one is masked whole.
    for (const char* c = start; c < end; c++)
        if (*c == '@') at = c;
    int length;
    if (!at) {
        length = snprintf(buffer, size, "%s", url);
    } else {
        bool password = memchr(start, ':', (size_t)(at - start)) != nullptr;
        length = snprintf(buffer, size, "%.*s%s%s", (int)(start - url), url, password ? "***:***" : "***", at);
    }
    return length < 0 ? 0 : (size_t)length;
}
