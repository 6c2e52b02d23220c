// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP layer against a real web server on 127.0.0.1: bodies, statuses,
// redirects and their limit, the size limit with and without a length, the
// time limit, trusted and untrusted certificates, files, the environment's
// proxy, a fetch told to stop, and URLs shown with their secrets masked.
#include "http/http.h"
#include "http/httpseam.h"

#include "support/httpserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::HttpServer;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const std::string TextList = "# servers\r\n10.0.0.1:27910\r\n10.0.0.2\r\n";
const std::string BinaryList("\x0a\x00\x00\x01\x6d\x06\x0a\x00\x00\x02\x6d\x07", 12);

class Http : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY"})
            unsetenv(name);
        ASSERT_EQ(HttpInit(), 1);
        server = new HttpServer;
        ASSERT_TRUE(server->Start());
        server->Put("list", TextList);
        server->Put("binary", BinaryList);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void TearDown() override {
        HttpTrustCaBundle(nullptr);
        HttpDelayConnect(0);
    }
    static HttpServer* server;
};
HttpServer* Http::server = nullptr;

struct FetchCase {
    const char* name;
    std::string path;  // on the plain server
    int timeout;
    HTTPRESULT result;
    std::string body;  // when the result is HTTP_OK
    const char* described;
};

TEST_F(Http, Table) {
    const FetchCase cases[] = {
        {"text list", "/files/list", 5, HTTP_OK, TextList, "fetched"},
        {"binary list", "/files/binary", 5, HTTP_OK, BinaryList, "fetched"},
        {"missing", "/status/404", 5, HTTP_STATUS, "", "HTTP 404"},
        {"server error", "/status/500", 5, HTTP_STATUS, "", "HTTP 500"},
        {"three redirects", "/redirect/3?/files/list", 5, HTTP_OK, TextList, "fetched"},
        {"four redirects", "/redirect/4?/files/list", 5, HTTP_REDIRECTS, "", "too many redirects"},
        {"a redirect loop", "/loop", 5, HTTP_REDIRECTS, "", "too many redirects"},
        {"a redirect to a file of this machine", "/to-file", 5, HTTP_REDIRECT_REFUSED, "",
         "refused a redirect to file:///etc/hostname"},
        {"a header over libcurl's limit", "/big-header", 5, HTTP_HEADER_TOO_LARGE, "", "a header too large"},
        {"over 1 MiB with a length", "/big", 5, HTTP_TOO_LARGE, "", "larger than 1 MiB"},
        {"without a length, for ever", "/forever", 5, HTTP_TOO_LARGE, "", "larger than 1 MiB"},
        {"a server that never answers", "/never", 2, HTTP_TIMED_OUT, "", "timed out after 2 s"},
        {"a byte a second", "/trickle", 2, HTTP_TIMED_OUT, "", "timed out after 2 s"},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPFETCH fetch;
        Clock::time_point start = Clock::now();
        HTTPRESULT result = HttpFetch(server->Url(c.path).c_str(), c.timeout, nullptr, &fetch);
        EXPECT_EQ(result, c.result) << fetch.error;
        EXPECT_LT(SecondsSince(start), c.timeout + 1.5);
        if (result == HTTP_OK) {
            EXPECT_EQ(std::string(fetch.body, fetch.length), c.body);
            EXPECT_TRUE(fetch.fromLoopback);
        }
        EXPECT_LE(fetch.length, (size_t)HTTP_BODY_LIMIT);
        char text[128];
        HttpDescribe(result, &fetch, text, sizeof text);
        EXPECT_STREQ(text, c.described);
        HttpFree(&fetch);
    }
}

TEST_F(Http, CertificatesAreVerified) {
    struct {
        const char* name;
        std::string url;
        bool trustTestCa;
        HTTPRESULT result;
    } cases[] = {
        {"signed by the trusted CA", server->HttpsUrl("/files/list"), true, HTTP_OK},
        {"that CA is not in the system's store", server->HttpsUrl("/files/list"), false, HTTP_UNTRUSTED},
        {"signed by nobody", server->UntrustedUrl("/files/list"), true, HTTP_UNTRUSTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTrustCaBundle(c.trustTestCa ? server->ca.c_str() : nullptr);
        HTTPFETCH fetch;
        EXPECT_EQ(HttpFetch(c.url.c_str(), 5, nullptr, &fetch), c.result) << fetch.error;
        if (c.result == HTTP_OK) {
            EXPECT_EQ(std::string(fetch.body, fetch.length), TextList);
        }
        HttpFree(&fetch);
    }
}

TEST_F(Http, FilesAndOtherSchemes) {
    testsupport::TempDir dir;
    dir.Write("list", TextList);
    HTTPFETCH fetch;
    ASSERT_EQ(HttpFetch(("file://" + dir.File("list")).c_str(), 5, nullptr, &fetch), HTTP_OK);
    EXPECT_EQ(std::string(fetch.body, fetch.length), TextList);
    EXPECT_TRUE(fetch.fromLoopback);
    EXPECT_EQ(fetch.status, 0);
    HttpFree(&fetch);

    EXPECT_EQ(HttpFetch(("file://" + dir.File("missing")).c_str(), 5, nullptr, &fetch), HTTP_FAILED);
    EXPECT_NE(fetch.error[0], '\0');
    HttpFree(&fetch);
    // A folder would read as an empty list, a FIFO would block the fetch.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct {
        std::string url;
        HTTPRESULT result;
        const char* described;
    } notFiles[] = {
        {"file://" + dir.Path(), HTTP_FOLDER, "a folder, not a file"},
        {"file://" + dir.Path() + "/", HTTP_FOLDER, "a folder, not a file"},
        {"file://" + dir.File("fifo"), HTTP_NOT_A_FILE, "not a regular file"},
        {"file:///dev/zero", HTTP_NOT_A_FILE, "not a regular file"},
    };
    for (const auto& c : notFiles) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HttpFetch(c.url.c_str(), 5, nullptr, &fetch), c.result);
        char text[128];
        HttpDescribe(c.result, &fetch, text, sizeof text);
        EXPECT_STREQ(text, c.described);
        HttpFree(&fetch);
    }
    EXPECT_EQ(HttpFetch(("ftp://127.0.0.1:" + std::to_string(server->http) + "/").c_str(), 5, nullptr, &fetch),
              HTTP_BAD_URL);
    HttpFree(&fetch);
    EXPECT_EQ(HttpFetch("http://", 5, nullptr, &fetch), HTTP_BAD_URL);
    HttpFree(&fetch);
}

// A port bound but not listening refuses the connection: said in words,
// libcurl's own text kept beside them.
TEST_F(Http, AConnectionRefusedIsSaidInWords) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/list";
    HTTPFETCH fetch;
    EXPECT_EQ(HttpFetch(url.c_str(), 5, nullptr, &fetch), HTTP_NO_CONNECT);
    char text[128];
    HttpDescribe(HTTP_NO_CONNECT, &fetch, text, sizeof text);
    EXPECT_STREQ(text, "can't connect");
    EXPECT_NE(std::string(fetch.error).find("onnect"), std::string::npos) << fetch.error;
    HttpFree(&fetch);
    close(s);
}

// A list fetched from ::1 comes from this machine, as one from 127.0.0.1
// does: its ::1 entries are servers the user may have.
TEST_F(Http, AListFromIPv6LoopbackIsFromLoopback) {
    if (std::string why = testsupport::NoIPv6Loopback(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NE(server->http6, 0) << "the web server found no IPv6 where the test did";
    HTTPFETCH fetch;
    std::string url = "http://[::1]:" + std::to_string(server->http6) + "/files/list";
    ASSERT_EQ(HttpFetch(url.c_str(), 5, nullptr, &fetch), HTTP_OK) << fetch.error;
    EXPECT_EQ(std::string(fetch.body, fetch.length), TextList);
    EXPECT_TRUE(fetch.fromLoopback);
    HttpFree(&fetch);
}

TEST_F(Http, TheEnvironmentsProxyIsUsed) {
    // The test server answers as a proxy, so the .invalid host is never looked up.
    setenv("http_proxy", server->Url("").c_str(), 1);
    HTTPFETCH fetch;
    HTTPRESULT result = HttpFetch("http://lists.invalid/files/list", 5, nullptr, &fetch);
    unsetenv("http_proxy");
    ASSERT_EQ(result, HTTP_OK) << fetch.error;
    EXPECT_EQ(std::string(fetch.body, fetch.length), TextList);
    EXPECT_FALSE(fetch.fromLoopback);  // the list is elsewhere; only the proxy is here
    HttpFree(&fetch);
}

// A fetch told to stop ends within a second wherever it waits.
TEST_F(Http, StopsWhenTold) {
    struct {
        const char* name;
        std::string path;
        int connectDelay;
    } cases[] = {
        {"waiting for an answer", "/never", 0},
        {"in a body that trickles", "/trickle", 0},
        {"before the connection", "/files/list", 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpDelayConnect(c.connectDelay);
        std::atomic<bool> stop{false};
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        HTTPFETCH fetch;
        Clock::time_point start = Clock::now();
        EXPECT_EQ(HttpFetch(server->Url(c.path).c_str(), 30, &stop, &fetch), HTTP_STOPPED);
        EXPECT_LT(SecondsSince(start), 1.3);
        stopper.join();
        HttpFree(&fetch);
    }
}

TEST(HttpMaskUrl, Table) {
    struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://q2servers.com/?raw=2", "http://q2servers.com/?raw=2"},
        {"https://user:secret@lists.example.org/q2", "https://***:***@lists.example.org/q2"},
        {"http://user@lists.example.org", "http://***@lists.example.org"},
        {"http://a:b@c@host:8080/x?mail=me@there", "http://***:***@host:8080/x?mail=me@there"},
        {"http://host/path@not-a-user", "http://host/path@not-a-user"},
        {"file:///home/me/list", "file:///home/me/list"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        char shown[128];
        EXPECT_EQ(HttpMaskUrl(c.url, shown, sizeof shown), strlen(c.shown));
        EXPECT_STREQ(shown, c.shown);
    }
    char small[12];
    EXPECT_EQ(HttpMaskUrl("https://user:secret@host/", small, sizeof small), strlen("https://***:***@host/"));
    EXPECT_STREQ(small, "https://***");  // cut, never a byte of the secret
}

}  // namespace
