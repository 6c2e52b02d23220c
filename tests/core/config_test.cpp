// SPDX-License-Identifier: GPL-2.0-or-later
// Finding and reading "brisvue.cfg": where it is looked for, the settings a
// file gives and the exact error boxes it shows, in order, for good files,
// faulty ones and junk, and settings that stay whole when any allocation is
// refused. Every test points the configuration folders at folders of its
// own, so no configuration of the machine is ever read.
#include "core/config.h"
#include "core/messages.h"
#include "kernel/memseam.h"
#include "sockets/sockseam.h"
#include "window/pmtest.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Boxes;
// The file beside the program, shown as "<file>" in Boxes.
std::string FileBeside;

BOOL RecordBox(PCSZ title, PCSZ text, ULONG) {
    std::string box = std::string(title) + "|" + text;
    const std::string named = "' in '" + FileBeside + "'";
    if (size_t at = box.rfind(named); !FileBeside.empty() && at != std::string::npos)
        box.replace(at, named.size(), "' in '<file>'");
    Boxes.push_back(box);
    return TRUE;
}

struct Settings {
    int result;
    std::vector<unsigned> ports;
    std::vector<std::string> addresses;
    int32_t interval;
    std::string gamePath, arguments, libPath;  // "-" when not set
};

std::string Text(const char* s) { return s ? s : "-"; }

// Sets an environment variable (or unsets it, for nullopt) and puts back
// what was there when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* variable, std::optional<std::string> value) : name(variable) {
        if (const char* was = getenv(variable)) previous = was;
        Set(value);
    }
    ~ScopedEnv() { Set(previous); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    std::optional<std::string> previous;
};

// The names the configuration tests look up, the same on every machine
// (a system's localhost may have ::1 too, and then is a server in each family).
const char* ConfigNames(const char* host) {
    std::string name = host;
    return name == "localhost"     ? "127.0.0.1"
           : name == "dual.test"   ? "2001:db8::8 10.9.8.8 10.9.8.9 2001:db8::9"
           : name == "v6only.test" ? "2001:db8::7"
                                   : nullptr;
}

class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        if (!AppAnchor) AppAnchor = WinInitialize(0);
        SockSetNameService(ConfigNames);
        WinSetMessageBoxHook(RecordBox);
        Boxes.clear();
        FileBeside = dir.File("brisvue.cfg");
    }
    void TearDown() override {
        Unload();
        SockSetNameService(nullptr);
        WinSetMessageBoxHook(nullptr);
        FileBeside.clear();
    }
    // Back to the state before Load, for the next row of a table.
    void Unload() {
        ReleaseConfig();
        free(ProgramPath);
        ProgramPath = nullptr;
    }

    std::string UserFolder() const { return folders.File("user"); }
    std::string UserFile() const { return UserFolder() + "/brisvue/brisvue.cfg"; }

    Settings Load(const std::string& programPath) {
        ProgramPath = DupString(programPath.c_str());
        return Loaded(LoadConfig());
    }

    // The settings as LoadConfig left them, whatever it could make.
    static Settings Loaded(int result) {
        Settings s;
        s.result = result;
        for (int i = 0; PortList && i < PortList->Count(); i++) s.ports.push_back(*PortList->At(i));
        for (int i = 0; AddressList && i < AddressList->Count(); i++)
            s.addresses.push_back(AddressList->At(i)->text);
        s.interval = RefreshInterval;
        s.gamePath = Text(GamePath);
        s.arguments = Text(GameArguments);
        s.libPath = Text(GameLibPath);
        return s;
    }

    Settings LoadFile(const std::string& contents) {
        dir.Write("brisvue.cfg", contents);
        return Load(dir.File("brisvue"));
    }

    testsupport::TempDir dir;
    // The user's and the system's configuration folders of this test alone.
    testsupport::TempDir folders;
    ScopedEnv configHome{"XDG_CONFIG_HOME", UserFolder()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", folders.File("system1") + ":" + folders.File("system2")};
};

// Writes a configuration file at path, making its folders.
void WriteFile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(contents.c_str(), f);
    fclose(f);
}

const std::string UnknownHost = std::string(64, 'x') + ".invalid";

struct FileCase {
    const char* name;
    std::string contents;
    Settings expected;
    std::vector<std::string> boxes;
};

template <size_t N> std::string Bytes(const char (&literal)[N]) { return std::string(literal, N - 1); }

std::string Error(const std::string& text) { return "Error|" + text; }

// The box of an error in one line: its number and text, then the word the
// line went wrong at and the file.
std::string LineError(int line, const std::string& text, const std::string& word,
                      const std::string& file = "<file>") {
    return Error("Config Error(line " + std::to_string(line) + "): " + text + " '" + word + "' in '" + file + "'");
}

const std::vector<FileCase>& FileCases() {
    static const std::vector<FileCase> cases = {
        {"example file",
         "; servers on the local network\n\nAddress 192.168.1.255\nPort 27910\nport 27920\n"
         "IntervalBroadcast 60\nQuake2Fullpath C:\\QUAKE2\\QUAKE2.EXE\nQuake2Arguments +set skill 1\n"
         "Quake2Libpath C:\\QUAKE2\n",
         {1, {27910, 27920}, {"192.168.1.255"}, 60, "C:\\QUAKE2\\QUAKE2.EXE", "+set skill 1", "C:\\QUAKE2"},
         {}},
        {"CR LF line ends and trimmed blanks",
         "  Address 127.0.0.1 \r\n\tPort   27910\t\r\n",
         {1, {27910}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"tab between key and value",
         "Address 127.0.0.1\nPort\t27910\n",
         {0, {}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {LineError(2, "Missing parameter", "Port\t27910")}},
        {"comment after a port, keys in any case",
         "ADDRESS 10.0.0.1\naddress 10.0.0.1\nPort 27910 ; comment\n",
         {1, {27910}, {"10.0.0.1", "10.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"comment after an address or a name",
         "Address 10.0.0.1 ; the hall\nAddress localhost\t; here\nPort 27910\n",
         {1, {27910}, {"10.0.0.1", "127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"blanks inside values, first game path wins, last interval wins",
         "Address 127.0.0.1\nPort 1\nQuake2Fullpath /opt/quake 2/quake2\nQuake2Fullpath /other\n"
         "IntervalBroadcast 60\nIntervalBroadcast 15\n",
         {1, {1}, {"127.0.0.1"}, 15, "/opt/quake 2/quake2", "-", "-"},
         {}},
        {"host name resolved once at load",
         "Address localhost\nPort 27910\n",
         {1, {27910}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"IPv6 addresses without brackets (and in them)",
         "Address 2001:DB8::7\nAddress ::1\nAddress [2001:db8::8]\nPort 27910\n",
         {1, {27910}, {"[2001:db8::7]", "[::1]", "[2001:db8::8]"}, 0, "-", "-", "-"},
         {}},
        {"a name of both families is a server in each, its first of each",
         "Address dual.test\nPort 27910\n",
         {1, {27910}, {"10.9.8.8", "[2001:db8::8]"}, 0, "-", "-", "-"},
         {}},
        {"a name at IPv6 alone",
         "Address v6only.test\nPort 27910\n",
         {1, {27910}, {"[2001:db8::7]"}, 0, "-", "-", "-"},
         {}},
        {"an IPv4-mapped address is that IPv4 address",
         "Address ::ffff:10.0.0.3\nPort 27910\n",
         {1, {27910}, {"10.0.0.3"}, 0, "-", "-", "-"},
         {}},
        {"unknown host is skipped and loading goes on",
         "Address 127.0.0.1\nAddress " + UnknownHost + "\nPort 27910\n",
         {1, {27910}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {LineError(2, "Bad host lookup.", UnknownHost)}},
        {"only address unknown: two boxes",
         "Address " + UnknownHost + "\nPort 27910\n",
         {0, {27910}, {}, 0, "-", "-", "-"},
         {LineError(1, "Bad host lookup.", UnknownHost), Error("Config Error(line 3): Missing network")}},
        {"one comment line and nothing else",
         "; nothing here\n",
         {0, {}, {}, 0, "-", "-", "-"},
         {Error("Config Error(line 2): Missing network")}},
        {"addresses but no port",
         "Address 127.0.0.1\n",
         {0, {}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {Error("Config Error(line 2): Missing port")}},
        {"unknown key ends loading at once",
         "Address 127.0.0.1\nColour red\nPort\n",
         {0, {}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {LineError(2, "Illegal command", "Colour")}},
        {"a 1500-character line counts as two",
         ";" + std::string(1022, 'x') + ";" + std::string(476, 'y') + "\nAddress 127.0.0.1\nColour red\n",
         {0, {}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {LineError(4, "Illegal command", "Colour")}},
        {"last line without a line feed is read in full",
         "Address 127.0.0.1\nPort 27917",
         {1, {27917}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"empty file",
         "",
         {0, {}, {}, 0, "-", "-", "-"},
         {Error("Config Error(line 1): Missing network")}},
        {"Ctrl-Z ends the file",
         "Address 127.0.0.1\nPort 1\x1a\nPort 2\nColour red\n",
         {1, {1}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"NUL byte ends a line's text",
         Bytes("Address 127.0.0.1\nPort 5\0Colour red\nPort 6\n"),
         {1, {5, 6}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"CR-only line ends join the lines",
         "Port 27910\rAddress 127.0.0.1\r",
         {0, {27910}, {}, 0, "-", "-", "-"},
         {Error("Config Error(line 2): Missing network")}},
        {"bytes above 0x7F are kept",
         "Address 127.0.0.1\nPort 1\nQuake2Arguments \xe9\xff +x\n",
         {1, {1}, {"127.0.0.1"}, 0, "-", "\xe9\xff +x", "-"},
         {}},
        {"a line of several thousand characters",
         std::string(5000, 'x') + "\n",
         {0, {}, {}, 0, "-", "-", "-"},
         {LineError(1, "Missing parameter", std::string(80, 'x') + "...")}},
    };
    return cases;
}

TEST_F(ConfigTest, FilesGiveTheirSettingsAndBoxes) {
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        Settings got = LoadFile(c.contents);
        EXPECT_EQ(got.result, c.expected.result);
        EXPECT_EQ(got.ports, c.expected.ports);
        EXPECT_EQ(got.addresses, c.expected.addresses);
        EXPECT_EQ(got.interval, c.expected.interval);
        EXPECT_EQ(got.gamePath, c.expected.gamePath);
        EXPECT_EQ(got.arguments, c.expected.arguments);
        EXPECT_EQ(got.libPath, c.expected.libPath);
        EXPECT_EQ(Boxes, c.boxes);
        Unload();
    }
}

// Each error of one line names the word it went wrong at and the file, so
// that a user who does not know which file is read can find the line.
TEST_F(ConfigTest, LineErrorsNameTheWordAndTheFile) {
    struct Case {
        const char* name;
        std::string line;
        std::string box;  // after "Config Error(line 1): "
    } cases[] = {
        {"unknown key", "Adress 10.0.0.1", "Illegal command 'Adress'"},
        {"bad port", "Port 70000", "Bad port '70000'"},
        {"bad value", "Retries 9", "Bad value '9'"},
        {"missing parameter", "Port", "Missing parameter 'Port'"},
        {"host not found", "Address " + UnknownHost, "Bad host lookup. '" + UnknownHost + "'"},
        {"a short IPv4 form is no address", "Address 127.1", "Bad host lookup. '127.1'"},
        {"an address names no port", "Address 127.0.0.1:27910", "Bad host lookup. '127.0.0.1:27910'"},
        {"an IPv6 address and a port", "Address 2001:db8::1:27910", "Bad host lookup. '2001:db8::1:27910'"},
        {"an IPv6 address in brackets and a port", "Address [::1]:27910", "Bad host lookup. '[::1]:27910'"},
        {"an unclosed bracket", "Address [::1", "Bad host lookup. '[::1'"},
        {"junk after the bracket", "Address [::1]x", "Bad host lookup. '[::1]x'"},
        {"three colons", "Address :::", "Bad host lookup. ':::'"},
        {"port 0 after brackets", "Address [::1]:0", "Bad host lookup. '[::1]:0'"},
        {"port 65536 after brackets", "Address [::1]:65536", "Bad host lookup. '[::1]:65536'"},
        {"two double colons", "Address 1::2::3", "Bad host lookup. '1::2::3'"},
        {"a zone", "Address fe80::1%eth0", "Bad host lookup. 'fe80::1%eth0'"},
        {"40 hex digits", "Address " + std::string(40, 'f') + "::1", "Bad host lookup. '" + std::string(40, 'f') + "::1'"},
        {"a quote and a percent sign stay as written", "Port x%s'y", "Bad port 'x%s'y'"},
    };
    FileBeside.clear();  // the whole path, as the user sees it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        LoadFile(c.line + "\nAddress 127.0.0.1\nPort 27910\n");
        ASSERT_FALSE(Boxes.empty());
        EXPECT_EQ(Boxes[0], Error("Config Error(line 1): " + c.box + " in '" + dir.File("brisvue.cfg") + "'"));
        Unload();
    }
}

TEST_F(ConfigTest, BinaryJunkGivesOneBox) {
    std::string junk;
    unsigned seed = 12345;
    for (int i = 0; i < 20000; i++) {
        seed = seed * 1103515245u + 12345u;
        char c = (char)(seed >> 16);
        if (c == ' ') c = '!';  // no key/value pair, so no host lookup leaves the machine
        junk += c;
    }
    junk[0] = 'J';
    Settings got = LoadFile(junk);
    EXPECT_EQ(got.result, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].rfind("Error|Config Error(line ", 0), 0u) << Boxes[0];
}

// The value of a Port line as atoi reads it must be a port from 1 to 65535;
// anything else is refused with its line number and the line skipped.
TEST_F(ConfigTest, PortValues) {
    struct Case {
        const char* name;
        const char* value;
        int port;  // 0: refused
    } cases[] = {
        {"lowest", "1", 1},
        {"the game's port", "27910", 27910},
        {"highest", "65535", 65535},
        {"comment after the number", "27910 ; main hall", 27910},
        {"text after the digits", "27911abc", 27911},
        {"plus sign", "+27912", 27912},
        {"leading zeros", "0027913", 27913},
        {"zero", "0", 0},
        {"one past 16 bits", "65536", 0},
        {"past 16 bits", "70000", 0},
        {"minus one", "-1", 0},
        {"no digits", "abc", 0},
        {"sign alone", "-", 0},
        {"past 32 bits", "4294995206", 0},
        {"a hundred digits", "2791000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": Port " + c.value);
        Boxes.clear();
        Settings got = LoadFile(std::string("Address 127.0.0.1\nPort ") + c.value + "\nPort 27999\n");
        EXPECT_EQ(got.result, 1);
        if (c.port) {
            EXPECT_EQ(got.ports, (std::vector<unsigned>{(unsigned)c.port, 27999}));
            EXPECT_EQ(Boxes, std::vector<std::string>{});
        } else {
            EXPECT_EQ(got.ports, std::vector<unsigned>{27999});
            std::string word = c.value;
            if (word.size() > 80) word = word.substr(0, 80) + "...";  // a long word is cut in the box
            EXPECT_EQ(Boxes, std::vector<std::string>{LineError(2, "Bad port", word)});
        }
        Unload();
    }
}

TEST_F(ConfigTest, NoGoodPortLeftEndsWithMissingPort) {
    Settings got = LoadFile("Address 127.0.0.1\nPort 0\nPort 65536\n");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(Boxes, (std::vector<std::string>{LineError(2, "Bad port", "0"), LineError(3, "Bad port", "65536"),
                                               Error("Config Error(line 4): Missing port")}));
}

// Retries takes a number from 0 to 5 read like a port; anything else keeps
// what was there (the default 2) and shows the line.
TEST_F(ConfigTest, RetriesValues) {
    struct Case {
        const char* name;
        std::string lines;
        int32_t retries;
        std::vector<std::string> boxes;
    } cases[] = {
        {"absent: the default", "", 2, {}},
        {"none", "Retries 0\n", 0, {}},
        {"most", "Retries 5\n", 5, {}},
        {"key in any case, comment after", "RETRIES 3 ; fewer\n", 3, {}},
        {"the last good line wins", "Retries 1\nRetries 4\n", 4, {}},
        {"too many", "Retries 6\n", 2, {LineError(3, "Bad value", "6")}},
        {"negative", "Retries -1\n", 2, {LineError(3, "Bad value", "-1")}},
        {"no digits", "Retries many\n", 2, {LineError(3, "Bad value", "many")}},
        {"past 32 bits", "Retries 4294967298\n", 2, {LineError(3, "Bad value", "4294967298")}},
        {"a bad line keeps the good one before", "Retries 1\nRetries 9\n", 1,
         {LineError(4, "Bad value", "9")}},
        {"without a value", "Retries\n", 2, {LineError(3, "Missing parameter", "Retries")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        Settings got = LoadFile("Address 127.0.0.1\nPort 27910\n" + c.lines);
        EXPECT_EQ(Retries, c.retries);
        EXPECT_EQ(Boxes, c.boxes);
        ReleaseConfig();
        EXPECT_EQ(Retries, 2);
        free(ProgramPath);
        ProgramPath = nullptr;
    }
}

// The masters and server lists a file names, as LoadConfig kept them.
std::vector<std::string> Masters() {
    std::vector<std::string> masters;
    for (int i = 0; MasterList && i < MasterList->Count(); i++)
        masters.push_back(std::string(MasterList->At(i)->host) + ":" + std::to_string(MasterList->At(i)->port));
    return masters;
}

std::vector<std::string> ListUrls() {
    std::vector<std::string> urls;
    for (int i = 0; ServerListUrls && i < ServerListUrls->Count(); i++) urls.push_back(ServerListUrls->At(i));
    return urls;
}

// Master, ServerList and MasterTimeout: what each line keeps, what is
// refused with its line (and skipped), and that sources alone make a whole
// configuration, without Address or Port. Nothing is resolved while
// loading: the names end in .invalid, which no name service answers.
TEST_F(ConfigTest, SourcesOfServers) {
    struct Case {
        const char* name;
        std::string lines;
        int result;
        std::vector<std::string> masters, urls;
        int32_t timeout;
        std::vector<std::string> boxes;
    } cases[] = {
        {"a master alone, its default port", "Master master.example.invalid\n", 1,
         {"master.example.invalid:27900"}, {}, 5, {}},
        {"masters repeat, in file order, with ports", "Master a.invalid:27901\nmaster 127.0.0.1:1\nMASTER b.invalid:65535\n",
         1, {"a.invalid:27901", "127.0.0.1:1", "b.invalid:65535"}, {}, 5, {}},
        {"a list alone", "ServerList http://q2.invalid/?raw=2\n", 1, {}, {"http://q2.invalid/?raw=2"}, 5, {}},
        {"lists repeat, each scheme", "ServerList https://a.invalid/list\nServerList file:///srv/list.txt\n"
         "serverlist HTTP://b.invalid:8080\n", 1, {}, {"https://a.invalid/list", "file:///srv/list.txt", "HTTP://b.invalid:8080"}, 5, {}},
        {"a name with an underscore", "Master q2_master.invalid:27901\n", 1, {"q2_master.invalid:27901"}, {}, 5, {}},
        {"an IPv6 master, refused only when it is asked", "Master [::1]:27901\nMaster ::1\n", 1,
         {"[::1]:27901", "[::1]:27900"}, {}, 5, {}},
        {"a short IPv4 form is no name", "Master 127.1\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "127.1")}},
        {"a timeout", "Master m.invalid\nMasterTimeout 60\n", 1, {"m.invalid:27900"}, {}, 60, {}},
        {"the shortest timeout, the last line wins", "Master m.invalid\nMasterTimeout 9\nMasterTimeout 1\n", 1,
         {"m.invalid:27900"}, {}, 1, {}},
        {"port 0", "Master m.invalid:0\n", 0, {}, {}, 5,
         {LineError(1, "Bad value", "m.invalid:0"), Error("Config Error(line 2): Missing network")}},
        {"port past 16 bits", "Master m.invalid:65536\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "m.invalid:65536")}},
        {"port that is no number", "Master m.invalid:port\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "m.invalid:port")}},
        {"text after the port", "Master m.invalid:27900x\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "m.invalid:27900x")}},
        {"an empty port", "Master m.invalid:\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "m.invalid:")}},
        {"no host", "Master :27900\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", ":27900")}},
        {"a blank in the host", "Master m invalid\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "m invalid")}},
        {"two colons", "Master m.invalid:1:2\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "m.invalid:1:2")}},
        {"another scheme", "ServerList ftp://a.invalid/list\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "ftp://a.invalid/list")}},
        {"no scheme", "ServerList a.invalid/list\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {}, 5,
         {LineError(1, "Bad value", "a.invalid/list")}},
        {"http without a host", "ServerList http://\nServerList https:///x\nMaster n.invalid\n", 1,
         {"n.invalid:27900"}, {}, 5, {LineError(1, "Bad value", "http://"), LineError(2, "Bad value", "https:///x")}},
        {"a file that is no absolute path", "ServerList file://list.txt\nMaster n.invalid\n", 1, {"n.invalid:27900"},
         {}, 5, {LineError(1, "Bad value", "file://list.txt")}},
        {"a blank in a URL", "ServerList http://a.invalid/a list\nMaster n.invalid\n", 1, {"n.invalid:27900"}, {},
         5, {LineError(1, "Bad value", "http://a.invalid/a list")}},
        {"timeout 0", "Master m.invalid\nMasterTimeout 0\n", 1, {"m.invalid:27900"}, {}, 5,
         {LineError(2, "Bad value", "0")}},
        {"timeout past a minute", "Master m.invalid\nMasterTimeout 61\n", 1, {"m.invalid:27900"}, {}, 5,
         {LineError(2, "Bad value", "61")}},
        {"timeout without digits", "Master m.invalid\nMasterTimeout soon\n", 1, {"m.invalid:27900"}, {}, 5,
         {LineError(2, "Bad value", "soon")}},
        {"a master without a value ends loading", "Master\nServerList http://a.invalid/\n", 0, {}, {}, 5,
         {LineError(1, "Missing parameter", "Master")}},
        {"addresses and ports beside sources", "Address 127.0.0.1\nPort 27910\nMaster m.invalid\n", 1,
         {"m.invalid:27900"}, {}, 5, {}},
        {"a source and addresses with no port: no box", "Address 127.0.0.1\nServerList file:///l\n", 1, {},
         {"file:///l"}, 5, {}},
        {"only refused sources: the missing address as before", "Master m.invalid:0\nServerList gopher://x\n", 0,
         {}, {}, 5,
         {LineError(1, "Bad value", "m.invalid:0"), LineError(2, "Bad value", "gopher://x"),
          Error("Config Error(line 3): Missing network")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        Settings got = LoadFile(c.lines);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(Masters(), c.masters);
        EXPECT_EQ(ListUrls(), c.urls);
        EXPECT_EQ(MasterTimeout, c.timeout);
        EXPECT_EQ(Boxes, c.boxes);
        Unload();
        EXPECT_EQ(MasterTimeout, 5);
    }
}

// Notify: 1 (the default) or 0; any other value is refused with its line
// and the setting stays as it was.
TEST_F(ConfigTest, NotifyTakesZeroOrOne) {
    struct Case {
        const char* name;
        std::string lines;
        int32_t notify;
        std::vector<std::string> boxes;
    } cases[] = {
        {"not named: on", "", 1, {}},
        {"off", "Notify 0\n", 0, {}},
        {"on, any case of the key", "NOTIFY 1\n", 1, {}},
        {"the last line wins", "Notify 0\nNotify 1\n", 1, {}},
        {"two", "Notify 2\n", 1, {LineError(3, "Bad value", "2")}},
        {"a word", "Notify off\n", 1, {LineError(3, "Bad value", "off")}},
        {"read to its first non-digit, as every number", "Notify 0 ; quiet\n", 0, {}},
        {"refused after off: stays off", "Notify 0\nNotify yes\n", 0, {LineError(4, "Bad value", "yes")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        Settings got = LoadFile("Address 127.0.0.1\nPort 27910\n" + c.lines);
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(NotifyDesktop, c.notify);
        EXPECT_EQ(Boxes, c.boxes);
        Unload();
        EXPECT_EQ(NotifyDesktop, 1);
    }
}

// The file beside the program first, then the user's folder, then each
// system folder in order; each case names the files that exist (by where)
// and the port of the one that must be read, or the box when none is.
TEST_F(ConfigTest, SearchOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> present;  // "beside", "user", "system1", "system2"
        int port;                          // 0: none found
    } cases[] = {
        {"beside the program only", {"beside"}, 1},
        {"beside the program before every folder", {"beside", "user", "system1", "system2"}, 1},
        {"the user's folder before the system's", {"user", "system1", "system2"}, 2},
        {"the first system folder", {"system1", "system2"}, 3},
        {"the second system folder", {"system2"}, 4},
        {"none", {}, 0},
    };
    std::map<std::string, std::pair<std::string, int>> places = {
        {"beside", {dir.File("brisvue.cfg"), 1}},
        {"user", {UserFile(), 2}},
        {"system1", {folders.File("system1") + "/brisvue/brisvue.cfg", 3}},
        {"system2", {folders.File("system2") + "/brisvue/brisvue.cfg", 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& place : places) std::filesystem::remove(place.second.first);
        for (const std::string& where : c.present)
            WriteFile(places[where].first, "Address 127.0.0.1\nPort " + std::to_string(places[where].second) + "\n");
        Boxes.clear();
        Settings got = Load(dir.File("brisvue"));
        if (c.port) {
            EXPECT_EQ(got.result, 1);
            EXPECT_EQ(got.ports, std::vector<unsigned>{(unsigned)c.port});
            EXPECT_EQ(Boxes, std::vector<std::string>{});
        } else {
            EXPECT_EQ(got.result, 0);
            EXPECT_EQ(Boxes, std::vector<std::string>{Error("Error: config '" + dir.Path() +
                                                            "/brisvue.cfg' not found (nor '" + UserFile() + "')")});
        }
        Unload();
    }
}

// A file found in a folder is read by the same rules, with the same boxes.
TEST_F(ConfigTest, FolderFileShowsTheSameErrors) {
    WriteFile(UserFile(), "Address 127.0.0.1\nPort 0\nColour red\n");
    Settings got = Load(dir.File("brisvue"));
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(Boxes, (std::vector<std::string>{LineError(2, "Bad port", "0", UserFile()),
                                               LineError(3, "Illegal command", "Colour", UserFile())}));
}

// How the folders are named: the user's default, one slash between folder
// and file, and settings that are not used. The system folders stay this
// test's own (an unset or empty list would mean the machine's).
TEST_F(ConfigTest, FolderSettings) {
    testsupport::TempDir home;
    const std::string homeFile = home.Path() + "/.config/brisvue/brisvue.cfg";
    const std::string ownSystem = folders.File("system1");
    struct Case {
        const char* name;
        std::optional<std::string> configHome;
        std::string configDirs;
        std::string readFrom;  // the file that exists and must be read
        std::string userPath;  // the user's path the box names when none exists
    } cases[] = {
        {"no user setting: .config in the home folder", std::nullopt, ownSystem, homeFile, homeFile},
        {"an empty user setting is not used", "", ownSystem, homeFile, homeFile},
        {"a relative user setting is not used", "relative/config", ownSystem, homeFile, homeFile},
        {"trailing slashes give one slash", folders.File("user") + "//", ownSystem, UserFile(), UserFile()},
        {"relative and empty system folders are passed over", std::nullopt, "relative::" + folders.File("system2") + "/",
         folders.File("system2") + "/brisvue/brisvue.cfg", homeFile},
    };
    ScopedEnv setHomeFolder("HOME", home.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv setHome("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv setDirs("XDG_CONFIG_DIRS", c.configDirs);
        Boxes.clear();
        EXPECT_EQ(Load(dir.File("brisvue")).result, 0);
        EXPECT_EQ(Boxes, std::vector<std::string>{Error("Error: config '" + dir.Path() +
                                                        "/brisvue.cfg' not found (nor '" + c.userPath + "')")});
        Unload();

        WriteFile(c.readFrom, "Address 127.0.0.1\nPort 27915\n");
        Boxes.clear();
        Settings got = Load(dir.File("brisvue"));
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.ports, std::vector<unsigned>{27915});
        EXPECT_EQ(Boxes, std::vector<std::string>{});
        std::filesystem::remove(c.readFrom);
        Unload();
    }
}

std::string SourceFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The configuration the package installs for the system, and the example
// beside the documentation, load without a box. Loading sends nothing:
// 255.255.255.255 is only converted, not queried.
TEST_F(ConfigTest, PackagedConfigurationsLoad) {
    Settings system = LoadFile(SourceFile(BRISVUE_SOURCE_DIR "/packaging/brisvue.cfg"));
    EXPECT_EQ(system.result, 1);
    EXPECT_EQ(system.addresses, std::vector<std::string>{"255.255.255.255"});
    EXPECT_EQ(system.ports, (std::vector<unsigned>{27910, 27911, 27912, 27913, 27914, 27915, 27916, 27917, 27918, 27919}));
    EXPECT_EQ(system.interval, 30);
    EXPECT_EQ(system.gamePath, "-");
    EXPECT_EQ(Retries, 2);
    EXPECT_EQ(Boxes, std::vector<std::string>{});
    Unload();

    Settings example = LoadFile(SourceFile(BRISVUE_SOURCE_DIR "/packaging/brisvue.cfg.example"));
    EXPECT_EQ(example.result, 1);
    EXPECT_EQ(example.addresses, (std::vector<std::string>{"192.168.1.255", "192.168.1.20"}));
    EXPECT_EQ(example.ports, (std::vector<unsigned>{27910, 27920}));
    EXPECT_EQ(example.gamePath, "/usr/games/quake2");
    EXPECT_EQ(Boxes, std::vector<std::string>{});
}

// A user's folder too long for the path buffer is not looked at, and the
// box names only the path beside the program, never a cut one.
TEST_F(ConfigTest, UserFolderTooLongIsLeftOut) {
    ScopedEnv longHome("XDG_CONFIG_HOME", folders.Path() + "/" + std::string(1020, 'u'));
    EXPECT_EQ(Load(dir.File("brisvue")).result, 0);
    EXPECT_EQ(Boxes, std::vector<std::string>{Error("Error: config '" + dir.Path() + "/brisvue.cfg' not found")});
}

// Each allocation of LoadConfig is refused in turn: the lists and their
// slots, every port and address entry, every copied text. What is kept is
// what the file said, in its order, no entry is half made, a load that
// succeeds has an address and a port, and ReleaseConfig frees it all (the
// address sanitizer build checks for leaks).
TEST_F(ConfigTest, RunningOutOfMemoryLeavesTheSettingsWhole) {
    dir.Write("brisvue.cfg",
              "Address 10.0.0.1\nAddress 10.0.0.2\nPort 27910\nPort 27920\nIntervalBroadcast 60\n"
              "Quake2Fullpath /usr/games/quake2\nQuake2Arguments +set skill 1\nQuake2Libpath /usr/lib/quake2\n");
    const Settings whole = {1, {27910, 27920}, {"10.0.0.1", "10.0.0.2"}, 60, "/usr/games/quake2", "+set skill 1",
                            "/usr/lib/quake2"};
    bool completedWithoutFailure = false;
    int refused = 0;
    for (int n = 0; n < 64 && !completedWithoutFailure; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        Boxes.clear();
        ProgramPath = DupString(dir.File("brisvue").c_str());
        MemFailAfter(n);
        int result = LoadConfig();
        completedWithoutFailure = MemFailPending();
        MemFailAfter(-1);
        for (int i = 0; AddressList && i < AddressList->Count(); i++) ASSERT_NE(AddressList->At(i)->text, nullptr);
        Settings got = Loaded(result);
        ReleaseConfig();
        free(ProgramPath);
        ProgramPath = nullptr;
        if (completedWithoutFailure) break;
        refused++;

        EXPECT_TRUE(testsupport::KeptInOrder(got.ports, whole.ports));
        EXPECT_TRUE(testsupport::KeptInOrder(got.addresses, whole.addresses));
        EXPECT_TRUE(got.gamePath == "-" || got.gamePath == whole.gamePath) << got.gamePath;
        EXPECT_TRUE(got.arguments == "-" || got.arguments == whole.arguments) << got.arguments;
        EXPECT_TRUE(got.libPath == "-" || got.libPath == whole.libPath) << got.libPath;
        EXPECT_TRUE(got.interval == 0 || got.interval == whole.interval) << got.interval;
        if (result == 1) {
            EXPECT_FALSE(got.ports.empty() || got.addresses.empty());
            EXPECT_TRUE(Boxes.empty());
        } else {
            EXPECT_TRUE(got.ports.empty() || got.addresses.empty());
            for (const std::string& box : Boxes)
                EXPECT_TRUE(box == Error("Config Error(line 9): Missing network") ||
                            box == Error("Config Error(line 9): Missing port"))
                    << box;
        }
    }
    EXPECT_TRUE(completedWithoutFailure) << "LoadConfig needs more allocations than the loop tries";
    EXPECT_GT(refused, 8) << "every list, entry and text is an allocation of its own";
}

// The same walk over masters and lists: no entry is half made, what is kept
// is in the file's order, and ReleaseConfig frees it all.
TEST_F(ConfigTest, RunningOutOfMemoryKeepsSourcesWhole) {
    dir.Write("brisvue.cfg", "Master a.invalid\nServerList http://b.invalid/\nMaster c.invalid:1\nServerList file:///d\n");
    const std::vector<std::string> masters = {"a.invalid:27900", "c.invalid:1"};
    const std::vector<std::string> urls = {"http://b.invalid/", "file:///d"};
    bool completedWithoutFailure = false;
    for (int n = 0; n < 64 && !completedWithoutFailure; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        ProgramPath = DupString(dir.File("brisvue").c_str());
        MemFailAfter(n);
        LoadConfig();
        completedWithoutFailure = MemFailPending();
        MemFailAfter(-1);
        for (int i = 0; MasterList && i < MasterList->Count(); i++) ASSERT_NE(MasterList->At(i)->host, nullptr);
        EXPECT_TRUE(testsupport::KeptInOrder(Masters(), masters));
        EXPECT_TRUE(testsupport::KeptInOrder(ListUrls(), urls));
        Unload();
    }
    EXPECT_TRUE(completedWithoutFailure) << "LoadConfig needs more allocations than the loop tries";
}

// The paths named in the box are composed in allocations of their own: each
// allocation refused in turn, the loading fails every time, and a box, when
// there is one, names both full paths.
TEST_F(ConfigTest, AMissingFileFailsWhateverAllocationIsRefused) {
    const std::vector<std::string> box = {
        Error("Error: config '" + dir.Path() + "/brisvue.cfg' not found (nor '" + UserFile() + "')")};
    bool completedWithoutFailure = false;
    for (int n = 0; n < 16 && !completedWithoutFailure; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        Boxes.clear();
        ProgramPath = DupString(dir.File("brisvue").c_str());
        MemFailAfter(n);
        EXPECT_EQ(LoadConfig(), 0);
        completedWithoutFailure = MemFailPending();
        MemFailAfter(-1);
        if (!Boxes.empty()) {
            EXPECT_EQ(Boxes, box);
        }
        ReleaseConfig();
        free(ProgramPath);
        ProgramPath = nullptr;
    }
    EXPECT_TRUE(completedWithoutFailure);
    EXPECT_EQ(Boxes, box);
}

TEST_F(ConfigTest, ProgramWithoutDirectoryReadsTheCurrentFolder) {
    dir.Write("brisvue.cfg", "Address 127.0.0.1\nPort 27911\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    Settings got = Load("brisvue");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.ports, std::vector<unsigned>{27911});
}

TEST_F(ConfigTest, DirectoryTooLongIsRefusedNotCut) {
    // A directory that fills the path buffer exactly would lose "brisvue.cfg"
    // to a cut; the loader must refuse it instead.
    std::string longDir = dir.Path() + "/" + std::string(1020, 'd') + "/";
    Settings got = Load(longDir + "brisvue");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(Boxes, std::vector<std::string>{Error("Error: config '" + longDir + "brisvue.cfg' not found (nor '" +
                                                    UserFile() + "')")});
}

TEST(TrimBlanks, RemovesBlanksAndTabsAtBothEnds) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    } cases[] = {
        {"both ends", " \t Port 1 \t", "Port 1"},
        {"inner blanks stay", "a  b", "a  b"},
        {"blanks only", " \t \t", ""},
        {"empty", "", ""},
        {"other white space stays", "\nx\r", "\nx\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s", c.input);
        TrimBlanks(buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(DupString, CopiesAndPassesNull) {
    EXPECT_EQ(DupString(nullptr), nullptr);
    const char original[] = "C:\\QUAKE2";
    char* copy = DupString(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, original);
    free(copy);
}

}  // namespace
