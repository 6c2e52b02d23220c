// SPDX-License-Identifier: GPL-2.0-or-later
// Profiles: the platform's INI calls (PrfOpenProfile, PrfQueryProfileString,
// PrfWriteProfileString, PrfCloseProfile) on plain files, and the user's
// configuration folder (PrfUserFolder). A profile is read whole when it is
// opened and written whole at every change, through a temporary file renamed
// over the old one. Left out: binary data (PrfWriteProfileData), the system
// and user profiles of the platform (HINI_USERPROFILE), and locking between
// processes (the last writer wins).
#include "window/layer.h"
#include "window/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pmqt {

namespace {

// More than any profile of the program holds; a bigger file is damage, and
// is not read into memory at all.
constexpr size_t ProfileLimit = 1024 * 1024;

struct Group {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // in file order
};

struct Profile {
    std::string path;
    std::vector<Group> groups;
};

// Handles are never reused, so a closed one is recognised.
std::mutex ProfilesLock;
std::map<uintptr_t, std::unique_ptr<Profile>> Profiles;
uintptr_t NextProfile = 1;

const char* ProgramName() { return program_invocation_short_name; }

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

void ReportNotRegular(const std::string& path, mode_t mode) {
    fprintf(stderr, "%s: %s is %s, not a settings file: it is neither read nor written\n", ProgramName(),
            path.c_str(), FileKind(mode));
}

std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Bytes below 0x20 other than the tab, and DEL, never belong in the text.
bool HasControl(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++)
        if ((*c < 0x20 && *c != '\t') || *c == 0x7F) return true;
    return false;
}

bool HasControl(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    return false;
}

Group* FindGroup(Profile& profile, const std::string& name) {
    for (Group& group : profile.groups)
        if (group.name == name) return &group;
    return nullptr;
}

// Parses INI text: blank lines, ";" or "#" comments, "[group]" lines and
// "key=value" lines inside a group. False at the first line that is none of
// these, and for a NUL or control byte anywhere.
bool ParseProfile(const std::string& text, std::vector<Group>& groups) {
    size_t at = 0;
    size_t current = groups.size();  // none yet
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (HasControl(line) || line.find('\0') != std::string::npos) return false;
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            if (trimmed.back() != ']' || trimmed.size() < 3) return false;
            std::string name = trimmed.substr(1, trimmed.size() - 2);
            if (name.find(']') != std::string::npos || name != Trim(name)) return false;
            // A group named twice goes on where it began.
            for (current = 0; current < groups.size() && groups[current].name != name; current++) {}
            if (current == groups.size()) groups.push_back(Group{name, {}});
            continue;
        }
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos || current == groups.size()) return false;
        std::string key = Trim(trimmed.substr(0, equals));
        if (key.empty()) return false;
        std::string value = Trim(trimmed.substr(equals + 1));
        auto& keys = groups[current].keys;
        bool replaced = false;
        for (auto& pair : keys)
            if (pair.first == key) {
                pair.second = value;  // the last line wins, as an editor's reader would take it
                replaced = true;
            }
        if (!replaced) keys.emplace_back(key, value);
    }
    return true;
}

std::string FormatProfile(const std::vector<Group>& groups) {
    std::string text;
    for (const Group& group : groups) {
        if (group.keys.empty()) continue;
        if (!text.empty()) text += '\n';
        text += '[' + group.name + "]\n";
        for (const auto& pair : group.keys) text += pair.first + '=' + pair.second + '\n';
    }
    return text;
}

// Reads the whole file without ever waiting on it: the kind is tested
// before the open and again on the open descriptor (O_NONBLOCK keeps a FIFO
// put there in between from holding the open). False for a file that is
// not a regular one; a missing file is an empty profile.
bool LoadProfile(const std::string& path, std::vector<Group>& groups) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISREG(info.st_mode)) {
        ReportNotRegular(path, info.st_mode);
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fprintf(stderr, "%s: %s can't be read (%s): its settings are not used\n", ProgramName(), path.c_str(),
                strerror(errno));
        return true;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ReportNotRegular(path, info.st_mode);
        close(fd);
        return false;
    }
    std::string text;
    bool whole = size_t(info.st_size) <= ProfileLimit;
    if (whole) {
        char block[16384];
        for (;;) {
            ssize_t got = read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                whole = got == 0;
                break;
            }
            text.append(block, size_t(got));
            if (text.size() > ProfileLimit) {
                whole = false;
                break;
            }
        }
    }
    close(fd);
    if (!whole || !ParseProfile(text, groups)) {
        groups.clear();
        fprintf(stderr, "%s: %s is damaged: read as empty, it is replaced at the next change\n", ProgramName(),
                path.c_str());
    }
    return true;
}

// Makes the folders of path that are missing, as the user's alone.
bool MakeFolders(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& text) {
    size_t length = text.size();
    // The tests' seam: the write stops halfway, as on a full disk.
    bool fail = SeamFails(SEAM_PRFWRITE);
    if (fail) length /= 2;
    size_t done = 0;
    while (done < length) {
        ssize_t put = write(fd, text.data() + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    if (fail) errno = ENOSPC;
    return !fail;
}

// Says on standard error why name was not written (how: what could not be
// done to it, then: what became of the file) and gives false, with errno
// the reason.
bool RefuseWrite(int error, const std::string& name, const char* how, const std::string& then) {
    fprintf(stderr, "%s: %s %s (%s): %s\n", ProgramName(), name.c_str(), how, strerror(error), then.c_str());
    SetError(PMERR_REFUSED);
    errno = error;
    return false;
}

// Writes text to path whole, so that a crash at any moment leaves the old
// file or the new one: a temporary file in the same folder, written,
// flushed, then renamed over the old one. A link is followed and its target
// replaced, so that a file kept elsewhere stays linked; what kind of file
// this is (what) goes into the reasons on standard error. false with errno
// set when it was not written, the old file as it was.
bool WriteWhole(const std::string& path, const std::string& text, const char* what) {
    std::string target = path;
    struct stat info;
    mode_t mode = 0600;
    if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = realpath(target.c_str(), nullptr);
        if (real != nullptr) {
            target = real;
            free(real);
        }
    }
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            ReportNotRegular(target, info.st_mode);
            SetError(PMERR_REFUSED);
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        mode = info.st_mode & 0777;
    }
    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    if (!folder.empty() && !MakeFolders(folder))
        return RefuseWrite(errno, folder, "can't be made", std::string(what) + " not kept");
    std::string temporary = folder + "/." + target.substr(slash + 1) + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return RefuseWrite(errno, target, "can't be written", std::string(what) + " not kept");
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int error = errno;
    written = close(fd) == 0 && written;
    if (written && rename(name.data(), target.c_str()) == 0) return true;
    if (!written) errno = error;
    error = errno;
    unlink(name.data());
    return RefuseWrite(error, target, "can't be written", "it is kept as it was");
}

bool StoreProfile(const Profile& profile, const std::vector<Group>& groups) {
    std::string text = FormatProfile(groups);
    if (text.size() > ProfileLimit) {
        SetError(PMERR_INVALID_PARAMETER);
        return false;
    }
    return WriteWhole(profile.path, text, "settings are");
}

Profile* FindProfile(HINI hini) {
    auto found = Profiles.find(reinterpret_cast<uintptr_t>(hini));
    return found != Profiles.end() ? found->second.get() : nullptr;
}

// Copies a list of NUL-terminated names, one more NUL after the last, cut
// at size; answers the bytes copied.
ULONG CopyNames(const std::vector<std::string>& names, char* out, ULONG size) {
    std::string list;
    for (const std::string& name : names) list.append(name).push_back('\0');
    list.push_back('\0');
    ULONG length = ULONG(std::min<size_t>(list.size(), size));
    memcpy(out, list.data(), length);
    if (length > 0 && length < list.size()) out[length - 1] = '\0';
    return length;
}

ULONG CopyText(const char* text, char* out, ULONG size) {
    size_t length = strlen(text);
    if (length >= size) length = size - 1;
    memcpy(out, text, length);
    out[length] = '\0';
    return ULONG(length + 1);
}

bool ValidName(PCSZ name, char forbidden) {
    if (name == nullptr || *name == '\0' || HasControl(name) || strchr(name, forbidden) != nullptr) return false;
    std::string text(name);
    return text == Trim(text) && text[0] != '[' && text[0] != ';' && text[0] != '#';
}

bool ApplyWrite(std::vector<Group>& groups, PCSZ app, PCSZ key, PCSZ text) {
    auto group = groups.begin();
    while (group != groups.end() && group->name != app) ++group;
    if (key == nullptr) {
        if (group != groups.end()) groups.erase(group);
        return true;
    }
    if (group == groups.end()) {
        if (text == nullptr) return true;
        groups.push_back(Group{app, {}});
        group = groups.end() - 1;
    }
    auto& keys = group->keys;
    auto pair = keys.begin();
    while (pair != keys.end() && pair->first != key) ++pair;
    if (text == nullptr) {
        if (pair != keys.end()) keys.erase(pair);
    } else if (pair != keys.end()) {
        pair->second = text;
    } else {
        keys.emplace_back(key, text);
    }
    return true;
}

}  // namespace

bool ReplaceProfileGroup(HINI hini, const char* app, const std::vector<std::pair<std::string, std::string>>& keys) {
    std::lock_guard<std::mutex> hold(ProfilesLock);
    Profile* profile = FindProfile(hini);
    if (profile == nullptr || !ValidName(app, ']')) {
        SetError(PMERR_INVALID_PARAMETER);
        return false;
    }
    for (const auto& pair : keys)
        if (!ValidName(pair.first.c_str(), '=') || HasControl(pair.second) || pair.second != Trim(pair.second)) {
            SetError(PMERR_INVALID_PARAMETER);
            return false;
        }
    std::vector<Group> changed = profile->groups;
    ApplyWrite(changed, app, nullptr, nullptr);
    changed.push_back(Group{app, keys});
    if (!StoreProfile(*profile, changed)) return false;
    profile->groups = std::move(changed);
    return true;
}

}  // namespace pmqt

using namespace pmqt;

ULONG PrfUserFolder(PCSZ app, PSZ buffer, ULONG size) {
    if (app == nullptr || *app == '\0' || strchr(app, '/') != nullptr || strcmp(app, ".") == 0 ||
        strcmp(app, "..") == 0 || buffer == nullptr)
        return 0;
    // The XDG rules ignore a relative setting; so do we for HOME.
    const char* base = getenv("XDG_CONFIG_HOME");
    const char* below = "";
    struct passwd account, *found = nullptr;
    char lines[4096];
    if (base == nullptr || base[0] != '/') {
        base = getenv("HOME");
        below = "/.config";
        // getpwuid_r: other threads may ask the password database too.
        if ((base == nullptr || base[0] != '/') &&
            getpwuid_r(getuid(), &account, lines, sizeof lines, &found) == 0 && found != nullptr)
            base = found->pw_dir;
        if (base == nullptr || base[0] != '/') return 0;
    }
    size_t baseLength = strlen(base);
    while (baseLength > 0 && base[baseLength - 1] == '/') baseLength--;  // "/" leaves nothing before the slash
    char folder[4096];
    int length = snprintf(folder, sizeof folder, "%.*s%s/%s/", int(baseLength), base, below, app);
    if (length < 0 || size_t(length) >= sizeof folder || ULONG(length) >= size) return 0;
    memcpy(buffer, folder, size_t(length) + 1);
    return ULONG(length);
}

HINI PrfOpenProfile(HAB, PCSZ file) {
    if (file == nullptr || file[0] != '/' || file[strlen(file) - 1] == '/') {
        SetError(PMERR_INVALID_PARAMETER);
        return NULLHANDLE;
    }
    auto profile = std::unique_ptr<Profile>(new (std::nothrow) Profile);
    if (!profile) {
        SetError(PMERR_INSUFFICIENT_MEMORY);
        return NULLHANDLE;
    }
    profile->path = file;
    if (!LoadProfile(profile->path, profile->groups)) {
        SetError(PMERR_REFUSED);
        return NULLHANDLE;
    }
    std::lock_guard<std::mutex> hold(ProfilesLock);
    uintptr_t id = NextProfile++;
    Profiles.emplace(id, std::move(profile));
    return reinterpret_cast<HINI>(id);
}

BOOL PrfCloseProfile(HINI hini) {
    std::lock_guard<std::mutex> hold(ProfilesLock);
    if (Profiles.erase(reinterpret_cast<uintptr_t>(hini)) == 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ defaultText, PVOID buffer, ULONG size) {
    std::lock_guard<std::mutex> hold(ProfilesLock);
    Profile* profile = FindProfile(hini);
    char* out = static_cast<char*>(buffer);
    if (profile == nullptr || out == nullptr || size == 0) {
        SetError(PMERR_INVALID_PARAMETER);
        return 0;
    }
    if (app == nullptr) {
        std::vector<std::string> names;
        for (const Group& group : profile->groups)
            if (!group.keys.empty()) names.push_back(group.name);
        return CopyNames(names, out, size);
    }
    Group* group = FindGroup(*profile, app);
    if (key == nullptr) {
        std::vector<std::string> names;
        if (group != nullptr)
            for (const auto& pair : group->keys) names.push_back(pair.first);
        return CopyNames(names, out, size);
    }
    if (group != nullptr)
        for (const auto& pair : group->keys)
            if (pair.first == key) return CopyText(pair.second.c_str(), out, size);
    if (defaultText == nullptr) {
        out[0] = '\0';
        return 0;
    }
    return CopyText(defaultText, out, size);
}

BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ text) {
    std::lock_guard<std::mutex> hold(ProfilesLock);
    Profile* profile = FindProfile(hini);
    if (profile == nullptr || !ValidName(app, ']') || (key != nullptr && !ValidName(key, '=')) ||
        (key != nullptr && text != nullptr && (HasControl(text) || std::string(text) != Trim(text)))) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Group> changed = profile->groups;
    ApplyWrite(changed, app, key, text);
    if (!StoreProfile(*profile, changed)) return FALSE;
    profile->groups = std::move(changed);
    return TRUE;
}

BOOL PrfWriteFileWhole(PCSZ file, const char* text, ULONG length) {
    if (file == nullptr || file[0] != '/' || (text == nullptr && length != 0)) {
        SetError(PMERR_INVALID_PARAMETER);
        errno = EINVAL;
        return FALSE;
    }
    return WriteWhole(file, std::string(text != nullptr ? text : "", length), "its contents are") ? TRUE : FALSE;
}
