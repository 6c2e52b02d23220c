// Reading "brisvue.cfg": the settings a file gives and the exact error
// boxes it shows, in order, for good files, faulty ones and junk, and
// settings that stay whole when any allocation is refused.
#include "core/config.h"
#include "core/messages.h"
#include "kernel/memseam.h"
#include "window/pmtest.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Boxes;

BOOL RecordBox(PCSZ title, PCSZ text, ULONG) {
    Boxes.push_back(std::string(title) + "|" + text);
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

class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        if (!AppAnchor) AppAnchor = WinInitialize(0);
        WinSetMessageBoxHook(RecordBox);
        Boxes.clear();
    }
    void TearDown() override {
        ReleaseConfig();
        free(ProgramPath);
        ProgramPath = nullptr;
        WinSetMessageBoxHook(nullptr);
    }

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
};

const std::string UnknownHost = std::string(64, 'x') + ".invalid";

struct FileCase {
    const char* name;
    std::string contents;
    Settings expected;
    std::vector<std::string> boxes;
};

template <size_t N> std::string Bytes(const char (&literal)[N]) { return std::string(literal, N - 1); }

std::string Error(const std::string& text) { return "Error|" + text; }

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
         {Error("Config Error(line 2): Missing parameter")}},
        {"comment after a port, keys in any case",
         "ADDRESS 10.0.0.1\naddress 10.0.0.1\nPort 27910 ; comment\n",
         {1, {27910}, {"10.0.0.1", "10.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"blanks inside values, first game path wins, last interval wins",
         "Address 127.0.0.1\nPort 1\nQuake2Fullpath /opt/quake 2/quake2\nQuake2Fullpath /other\n"
         "IntervalBroadcast 60\nIntervalBroadcast 15\n",
         {1, {1}, {"127.0.0.1"}, 15, "/opt/quake 2/quake2", "-", "-"},
         {}},
        {"ports keep their low 16 bits",
         "Address 127.0.0.1\nPort 70000\nPort -1\nPort abc\n",
         {1, {4464, 65535, 0}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"host name resolved once at load",
         "Address localhost\nPort 27910\n",
         {1, {27910}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {}},
        {"unknown host is skipped and loading goes on",
         "Address 127.0.0.1\nAddress " + UnknownHost + "\nPort 27910\n",
         {1, {27910}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {Error("Config Error(line 2): Bad host lookup.")}},
        {"only address unknown: two boxes",
         "Address " + UnknownHost + "\nPort 27910\n",
         {0, {27910}, {}, 0, "-", "-", "-"},
         {Error("Config Error(line 1): Bad host lookup."), Error("Config Error(line 3): Missing network")}},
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
         {Error("Config Error(line 2): Illegal command")}},
        {"a 1500-character line counts as two",
         ";" + std::string(1022, 'x') + ";" + std::string(476, 'y') + "\nAddress 127.0.0.1\nColour red\n",
         {0, {}, {"127.0.0.1"}, 0, "-", "-", "-"},
         {Error("Config Error(line 4): Illegal command")}},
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
         {Error("Config Error(line 1): Missing parameter")}},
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
        ReleaseConfig();
        free(ProgramPath);
        ProgramPath = nullptr;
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

TEST_F(ConfigTest, MissingFileNamesItsFullPath) {
    Settings got = Load(dir.File("brisvue"));
    EXPECT_EQ(got.result, 0);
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

// The path named in the box is composed in an allocation of its own: each
// allocation refused in turn, the loading fails every time, and a box, when
// there is one, names the full path.
TEST_F(ConfigTest, AMissingFileFailsWhateverAllocationIsRefused) {
    const std::vector<std::string> box = {Error("Error: config '" + dir.Path() + "/brisvue.cfg' not found")};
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
    EXPECT_EQ(Boxes, std::vector<std::string>{Error("Error: config '" + longDir + "brisvue.cfg' not found")});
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
