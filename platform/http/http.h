// SPDX-License-Identifier: GPL-2.0-or-later
// Fetching a server list by URL (http, https, file) under brisvue's own
// names, on libcurl: certificates verified against the system's store, at
// most 3 redirects, at most 1 MiB, a total time limit, the environment's
// proxy settings. A fetch blocks its thread; call it off the window's thread.
#pragma once

#include <atomic>
#include <cstddef>

#define HTTP_BODY_LIMIT (1024 * 1024)  // bytes of a body kept; a longer one fails
#define HTTP_REDIRECT_LIMIT 3

enum HTTPRESULT {
    HTTP_OK,         // the body is in the fetch
    HTTP_STATUS,     // the server answered with another status than 2xx (status says which)
    HTTP_TOO_LARGE,  // the body would be longer than HTTP_BODY_LIMIT
    HTTP_TIMED_OUT,  // not done within the time limit
    HTTP_STOPPED,    // told to stop
    HTTP_REDIRECTS,  // more redirects than HTTP_REDIRECT_LIMIT (a loop among them)
    HTTP_UNTRUSTED,  // the server's certificate could not be verified
    HTTP_BAD_URL,    // malformed, or another scheme than http, https and file
    HTTP_NO_HOST,    // the host name (or the proxy's) could not be found
    HTTP_NO_CONNECT, // the host (or the proxy) refused the connection or can't be reached
    HTTP_REDIRECT_REFUSED,  // a redirect to another scheme than http and https (redirect says where)
    HTTP_HEADER_TOO_LARGE,  // a header line longer than libcurl takes (100 KiB), or headers past its total
    HTTP_FOLDER,     // a file:// URL that names a folder
    HTTP_NOT_A_FILE, // a file:// URL that names a FIFO, a device or a socket
    HTTP_FAILED      // anything else: the fetch's error text says what
};

struct HTTPFETCH {
    char* body;            // malloc'd, length bytes and a NUL after them; null when none
    size_t length;
    long status;           // the last HTTP status; 0 for a file
    bool fromLoopback;     // a file, or fetched from 127.0.0.0/8 by a URL naming loopback
    int timeLimit;         // the fetch's time limit in seconds, as HttpFetch set it
    char error[128];       // libcurl's words on a failure, or ""
    char redirect[160];    // HTTP_REDIRECT_REFUSED: where it led, secrets masked (HttpMaskUrl); cut
};

// Sets up libcurl for the whole process. Call once from the main thread
// before the first worker starts; HttpFetch also calls it, once. 1 or 0.
int HttpInit();

// Fetches url within timeoutSeconds. stop, when not null, is checked while
// the fetch runs (at least once a second): once it is true the fetch ends
// with HTTP_STOPPED. The fetch is zeroed first; release it with HttpFree
// whatever the result. Any thread.
HTTPRESULT HttpFetch(const char* url, int timeoutSeconds, const std::atomic<bool>* stop, HTTPFETCH* fetch);

void HttpFree(HTTPFETCH* fetch);

// A short phrase in words for a failed fetch into buffer ("HTTP 404",
// "can't connect", "timed out after 5 s"), never libcurl's own text except
// for HTTP_FAILED, which has no words of its own; cut to size; the length
// snprintf gives. libcurl's text is in fetch->error for the curious.
int HttpDescribe(HTTPRESULT result, const HTTPFETCH* fetch, char* buffer, size_t size);

// The URL with any user name and password in it masked ("http://***:***@host/"),
// for showing; cut to size. The length the whole text would have.
size_t HttpMaskUrl(const char* url, char* buffer, size_t size);
