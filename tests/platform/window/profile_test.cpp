// SPDX-License-Identifier: GPL-2.0-or-later
// Profiles: the user's folder, reading and writing INI text, a write that
// fails halfway, damaged files and files that are no regular files.
#include "window/pmtest.h"
#include "window/profile.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// Sets a variable for one scope (null: unset) and puts back what was there.
class ScopedEnv {
public:
    // The old value is copied because setenv may invalidate the pointer getenv returned. A
    // variable that was not set leaves `before` without a value, which is different from one that
    // was set to an empty string.
    ScopedEnv(const char* variable, const char* value) : name(variable) {
        if (const char* old = getenv(name)) before = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (before) setenv(name, before->c_str(), 1);
        else unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name;
    std::optional<std::string> before;
};

// Binary mode keeps line ends and NULs as they lie on disk, so the tests can compare exact bytes.
// A file that can't be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Query(HINI hini, const char* app, const char* key, const char* fallback = nullptr) {
    char value[256];
    ULONG length = PrfQueryProfileString(hini, app, key, fallback, value, sizeof value);
    return length == 0 ? std::string("<none>") : std::string(value, length - 1);
}

// Here the length leaves out the NUL, unlike the one in Query, so nothing is subtracted.
std::string Folder(const char* app) {
    char folder[4096];
    ULONG length = PrfUserFolder(app, folder, sizeof folder);
    return length == 0 ? std::string("<none>") : std::string(folder, length);
}

// The order is XDG_CONFIG_HOME if absolute, then .config under HOME if absolute, then the
// account's home directory. The program's name must be a single path component.
TEST(ProfileTest, TheUserFolderFollowsOneRule) {
    struct passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    // The expected path comes from the account running the test, so the case holds for whoever
    // runs it.
    const std::string fromDatabase = std::string(account->pw_dir) + "/.config/brisvue/";
    struct Case {
        const char* name;
        const char* configHome;
        const char* home;
        const char* app;
        std::string folder;
    };
    // A null pointer unsets the variable and "" sets it empty; both must lead on to the next
    // choice.
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "/x/config", "/h", "brisvue", "/x/config/brisvue/"},
        {"its trailing slashes", "/x/config//", "/h", "brisvue", "/x/config/brisvue/"},
        {"XDG_CONFIG_HOME as the root", "/", "/h", "brisvue", "/brisvue/"},
        {"relative XDG_CONFIG_HOME: HOME", "x/config", "/h", "brisvue", "/h/.config/brisvue/"},
        {"empty XDG_CONFIG_HOME: HOME", "", "/h", "brisvue", "/h/.config/brisvue/"},
        {"no XDG_CONFIG_HOME: HOME", nullptr, "/h", "brisvue", "/h/.config/brisvue/"},
        {"no HOME: the password database", nullptr, nullptr, "brisvue", fromDatabase},
        {"relative HOME: the password database", nullptr, "h", "brisvue", fromDatabase},
        {"another program", "/x", "/h", "test", "/x/test/"},
        {"empty name", "/x", "/h", "", "<none>"},
        {"dot", "/x", "/h", ".", "<none>"},
        {"dot dot", "/x", "/h", "..", "<none>"},
        {"a slash", "/x", "/h", "a/b", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both guards end with each turn of the loop, so no case sees the variables of the one
        // before.
        ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(Folder(c.app), c.folder);
    }
    // A folder that would not fit the buffer is refused, never cut.
    ScopedEnv configHome("XDG_CONFIG_HOME", "/x");
    // "/x/brisvue/" has 11 characters and needs 12 bytes with its NUL: a buffer of 11 gives 0, one
    // of 12 gives the text and the length 11.
    char small[11];
    EXPECT_EQ(PrfUserFolder("brisvue", small, sizeof small), 0u);
    char exact[12];
    EXPECT_EQ(PrfUserFolder("brisvue", exact, sizeof exact), 11u);
    EXPECT_STREQ(exact, "/x/brisvue/");
}

TEST(ProfileTest, WrittenValuesComeBackAndTheFileIsPlainIni) {
    TempDir folder;
    // None of these folders exists yet; they have to be made before the first write can succeed.
    const std::string path = folder.File("made/on/the/way/settings.ini");
    HINI hini = PrfOpenProfile(NULLHANDLE, path.c_str());
    ASSERT_NE(hini, nullptr);
    EXPECT_EQ(Query(hini, "Main", "width"), "<none>");
    EXPECT_EQ(Query(hini, "Main", "width", "7"), "7");
    EXPECT_TRUE(PrfWriteProfileString(hini, "Main", "width", "760"));
    EXPECT_TRUE(PrfWriteProfileString(hini, "Main", "height", "380"));
    EXPECT_TRUE(PrfWriteProfileString(hini, "Other", "name", "a value = with blanks; and more"));
    // A key written again keeps its place: width stays ahead of height in [Main], although [Other]
    // was written in between.
    EXPECT_TRUE(PrfWriteProfileString(hini, "Main", "width", "800"));
    EXPECT_EQ(ReadAll(path), "[Main]\nwidth=800\nheight=380\n\n[Other]\nname=a value = with blanks; and more\n");
    // Compared as a whole mode, 0600, so one extra bit for the group or others fails.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(PrfCloseProfile(hini));
    EXPECT_FALSE(PrfCloseProfile(hini));  // a closed handle is known as one

    // Opened afresh, so the values must come from the file and not from what the first handle held
    // in memory.
    hini = PrfOpenProfile(NULLHANDLE, path.c_str());
    ASSERT_NE(hini, nullptr);
    EXPECT_EQ(Query(hini, "Main", "width"), "800");
    EXPECT_EQ(Query(hini, "Other", "name"), "a value = with blanks; and more");
    // The groups' names, then one group's keys, as NUL-separated lists.
    EXPECT_EQ(Query(hini, nullptr, nullptr), std::string("Main\0Other\0", 11));
    // Each name has its own NUL and one more ends the list, which Query takes off: 6 + 7 = 13
    // bytes remain. The length is given because a plain literal would stop at the first NUL.
    EXPECT_EQ(Query(hini, "Main", nullptr), std::string("width\0height\0", 13));
    // A value cut at the buffer keeps its NUL.
    char small[4];
    EXPECT_EQ(PrfQueryProfileString(hini, "Main", "height", nullptr, small, sizeof small), 4u);
    EXPECT_STREQ(small, "380");
    // Two bytes hold one character and the NUL, so "800" is cut to "8" and the length returned is
    // 2, what was stored and not what was needed.
    EXPECT_EQ(PrfQueryProfileString(hini, "Main", "width", nullptr, small, 2), 2u);
    EXPECT_STREQ(small, "8");

    // A null text removes a key, a null key the whole group.
    EXPECT_TRUE(PrfWriteProfileString(hini, "Main", "width", nullptr));
    // The blank line that parted the two groups goes along with the group.
    EXPECT_TRUE(PrfWriteProfileString(hini, "Other", nullptr, nullptr));
    EXPECT_EQ(ReadAll(path), "[Main]\nheight=380\n");

    // What INI text can't hold is refused and the file stays as it was.
    EXPECT_FALSE(PrfWriteProfileString(hini, "Main", "key", "two\nlines"));
    EXPECT_FALSE(PrfWriteProfileString(hini, "Main", "key", "a\rb"));
    EXPECT_FALSE(PrfWriteProfileString(hini, "Main", "a=b", "1"));
    // A "]" closes the group's header, so this name could not be read back whole.
    EXPECT_FALSE(PrfWriteProfileString(hini, "Ma]in", "key", "1"));
    EXPECT_FALSE(PrfWriteProfileString(hini, " Main", "key", "1"));
    EXPECT_FALSE(PrfWriteProfileString(hini, "", "key", "1"));
    // A null group asks for the list when reading, but names no place to write to.
    EXPECT_FALSE(PrfWriteProfileString(hini, nullptr, "key", "1"));
    // One character more than 1 MiB, so the value is refused for its length alone.
    EXPECT_FALSE(PrfWriteProfileString(hini, "Main", "key", std::string(1024 * 1024 + 1, 'x').c_str()));
    EXPECT_EQ(ReadAll(path), "[Main]\nheight=380\n");
    EXPECT_TRUE(PrfCloseProfile(hini));

    // A relative path would depend on the working folder, so it is refused at the open.
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, "relative.ini"), nullptr);
    EXPECT_EQ(PrfOpenProfile(NULLHANDLE, nullptr), nullptr);
}

TEST(ProfileTest, HandWrittenTextIsRead) {
    TempDir folder;
    folder.Write("hand.ini",
                 "; kept by hand\r\n# also a comment\n\n[Main]\n width = 760 \r\nheight=1\nheight=2\n"
                 "[Other]\nname=\n[Main]\nx=3\n");
    HINI hini = PrfOpenProfile(NULLHANDLE, folder.File("hand.ini").c_str());
    ASSERT_NE(hini, nullptr);
    // The blanks around key and value and the carriage return at the line's end are no part of
    // either.
    EXPECT_EQ(Query(hini, "Main", "width"), "760");
    // Of a key given twice in a group, the last one counts.
    EXPECT_EQ(Query(hini, "Main", "height"), "2");
    // The second [Main] adds to the first: x is found beside width and height.
    EXPECT_EQ(Query(hini, "Main", "x"), "3");
    // "name=" is a key with an empty value, so the fallback must not step in.
    EXPECT_EQ(Query(hini, "Other", "name", "fallback"), "");
    PrfCloseProfile(hini);
}

// A damaged file reads as empty and is replaced whole at the next write.
TEST(ProfileTest, DamagedFilesReadAsEmptyAndAreReplaced) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Texts holding a NUL are built with their length, or they would end there: 7 bytes of header,
    // 7 of "width=1", the NUL and the newline make 16.
    const Case cases[] = {
        {"a NUL", std::string("[Main]\nwidth=1\0\n", 16)},
        {"control bytes", "[Main]\nwidth=\x01\x02zz\n"},
        {"a key outside any group", "width=1\n[Main]\n"},
        {"a line that is no setting", "[Main]\nwidth\n"},
        {"a broken group", "[Main]\n[[[\n"},
        {"a key with no name", "[Main]\n=1\n"},
        {"binary junk", std::string("\x00\xff\x13[[[=\n\x01", 10)},
        {"10 MB", "[Main]\n" + std::string(10 * 1024 * 1024, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        folder.Write("damaged.ini", c.text);
        const std::string path = folder.File("damaged.ini");
        HINI hini = PrfOpenProfile(NULLHANDLE, path.c_str());
        ASSERT_NE(hini, nullptr);
        EXPECT_EQ(Query(hini, nullptr, nullptr), "");  // the empty list: one NUL
        EXPECT_EQ(ReadAll(path), c.text);  // kept until something is written
        EXPECT_TRUE(PrfWriteProfileString(hini, "Main", "width", "5"));
        // Compared whole, so no part of the damaged text may survive, not even its readable lines.
        EXPECT_EQ(ReadAll(path), "[Main]\nwidth=5\n");
        PrfCloseProfile(hini);
    }
}

TEST(ProfileTest, AWriteThatFailsHalfwayLeavesTheOldFile) {
    TempDir folder;
    const std::string path = folder.File("settings.ini");
    HINI hini = PrfOpenProfile(NULLHANDLE, path.c_str());
    ASSERT_NE(hini, nullptr);
    ASSERT_TRUE(PrfWriteProfileString(hini, "Main", "width", "760"));
    ASSERT_TRUE(PrfWriteProfileString(hini, "Main", "height", "380"));
    const std::string before = ReadAll(path);

    // Armed only after two good writes, so there is an old file to keep, and reset before the next
    // write.
    WinFailNext(SEAM_PRFWRITE, 1);
    EXPECT_FALSE(PrfWriteProfileString(hini, "Main", "width", "1234567890"));
    WinResetSeams();
    EXPECT_EQ(ReadAll(path), before);
    // No temporary file is left beside it, and the profile still says what
    // the file says.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        files++;
    }
    EXPECT_EQ(files, 1);
    // The refused value must be gone from memory too, or the next write of height would carry
    // 1234567890 into the file.
    EXPECT_EQ(Query(hini, "Main", "width"), "760");
    EXPECT_TRUE(PrfWriteProfileString(hini, "Main", "height", "400"));
    EXPECT_EQ(ReadAll(path), "[Main]\nwidth=760\nheight=400\n");
    PrfCloseProfile(hini);
}

// Any other file of the user's folder is replaced by the same rule: whole,
// its folder made, or not at all.
TEST(ProfileTest, AWholeFileIsReplacedOrKeptAsItWas) {
    TempDir folder;
    const std::string path = folder.File("made/list");
    ASSERT_TRUE(PrfWriteFileWhole(path.c_str(), "one\n", 4));
    EXPECT_EQ(ReadAll(path), "one\n");
    WinFailNext(SEAM_PRFWRITE, 1);
    // Cleared first, so that ENOSPC can only come from this call; it is read before another call
    // can change it.
    errno = 0;
    // The 18 bytes are 10 for the first line and 8 for the second, newlines included and the NUL
    // left out.
    EXPECT_FALSE(PrfWriteFileWhole(path.c_str(), "two lines\nof text\n", 18));
    EXPECT_EQ(errno, ENOSPC);
    WinResetSeams();
    EXPECT_EQ(ReadAll(path), "one\n");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("made"))) {
        (void)entry;
        files++;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left beside it";
    EXPECT_FALSE(PrfWriteFileWhole(folder.Path().c_str(), "x", 1)) << "a folder is never replaced";
    EXPECT_FALSE(PrfWriteFileWhole("relative", "x", 1));
}

// A FIFO, a device or a folder in the file's place is neither read nor
// written, at once, and standard error says why.
TEST(ProfileTest, FilesThatAreNoRegularFilesAreLeftAlone) {
    TempDir folder;
    const std::string fifo = folder.File("fifo.ini");
    // Nobody holds the other end, so an ordinary blocking open would wait without end; the file's
    // kind must be found out without waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder.ini"));
    // /dev/null reads as empty, so without a check of its kind it would pass for an empty profile.
    for (const std::string& path : {fifo, folder.File("folder.ini"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(PrfOpenProfile(NULLHANDLE, path.c_str()), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_NE(said.find("neither read nor written"), std::string::npos) << said;
    }
    struct stat info;
    // Still a FIFO: a new file renamed over it would show up here as a regular one.
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // A FIFO put in place after the open is not written either.
    const std::string later = folder.File("later.ini");
    // Opening a name that does not exist succeeds without creating the file, which leaves the name
    // free for mkfifo.
    HINI hini = PrfOpenProfile(NULLHANDLE, later.c_str());
    ASSERT_NE(hini, nullptr);
    ASSERT_EQ(mkfifo(later.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    // The kind checked at the open no longer holds, so the write has to look again.
    EXPECT_FALSE(PrfWriteProfileString(hini, "Main", "width", "1"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a FIFO"), std::string::npos);
    ASSERT_EQ(stat(later.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    PrfCloseProfile(hini);
}

// A settings file kept elsewhere through a link stays linked.
TEST(ProfileTest, ALinkedFileIsWrittenWhereItLies) {
    TempDir folder;
    folder.Write("real.ini", "[Main]\nwidth=1\n");
    std::filesystem::create_symlink(folder.File("real.ini"), folder.File("link.ini"));
    HINI hini = PrfOpenProfile(NULLHANDLE, folder.File("link.ini").c_str());
    ASSERT_NE(hini, nullptr);
    EXPECT_TRUE(PrfWriteProfileString(hini, "Main", "width", "2"));
    // Renaming a new file over the link's own name would turn the link into a regular file and
    // leave real.ini at width=1, so the link must be followed first.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.ini")));
    EXPECT_EQ(ReadAll(folder.File("real.ini")), "[Main]\nwidth=2\n");
    PrfCloseProfile(hini);
}

}  // namespace
