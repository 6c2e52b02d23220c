// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' web server (httpserver.py, on Python's http.server) and fake
// master (fakemaster), started as children on 127.0.0.1 at free ports (the
// web server's plain http on ::1 too).
#pragma once

#include "support/support.h"

#include <string>
#include <vector>

namespace testsupport {

// Serves http, https signed by a CA of its own (ca: its PEM file, for the
// HTTP layer's seam) and https nobody signed. Files written with Put are
// served at /files/NAME; see httpserver.py for the other paths.
class HttpServer {
public:
    bool Start();
    void Put(const std::string& name, const std::string& bytes) const;
    std::string Url(const std::string& path) const;          // http://127.0.0.1:PORT/path
    std::string HttpsUrl(const std::string& path) const;     // signed by the CA
    std::string UntrustedUrl(const std::string& path) const; // signed by nobody
    std::string ca;
    unsigned short http = 0, https = 0, untrusted = 0;
    unsigned short http6 = 0;  // plain http on ::1; 0 where the machine has no IPv6

private:
    TempDir folder;
    Child child;
};

// The fake master with the given options and entries (see fakemaster.cpp).
class FakeMaster {
public:
    bool Start(const std::vector<std::string>& arguments);
    int Queries();  // the queries it took so far
    unsigned short port = 0;
    Child child;
};

}  // namespace testsupport
