// SPDX-License-Identifier: GPL-2.0-or-later
// Profiles: the platform's INI calls (PrfOpenProfile, PrfQueryProfileString,
// PrfWriteProfileString, PrfCloseProfile) on plain files, and the user's
// configuration folder (PrfUserFolder), and the other files of that folder
// read and written whole (PrfReadFileWhole, PrfWriteFileWhole). A profile is
// read whole when it is opened and written whole at every change, through a
// temporary file renamed over the old one; its groups and each group's keys
// are found by hash, so that reading, looking up and writing take time in
// proportion to the file. Left out: binary data (PrfWriteProfileData), the system
// and user profiles of the platform (HINI_USERPROFILE), and locking between
// processes (the last writer wins).
#include "window/layer.h"
#include "window/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pmqt {

namespace {

// More than any profile of the program holds; a bigger file is damage, and
// is not read into memory at all.
constexpr size_t ProfileLimit = 1024 * 1024;

// Where each name of a list stands in it, found by the name's hash: open
// addressing with linear probing over a power of two of slots, at most half
// of them in use. A look-up is one hash and a probe or two and allocates
// nothing, so that reading a file of many keys or groups stays linear.
struct NameIndex {
    std::vector<uint32_t> table;  // per slot, a position in the list plus one; 0: a free slot
};

size_t NameHash(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The position of name in names, which index describes; names.size() when
// it is not there.
size_t FindName(const NameIndex& index, const std::vector<std::string>& names, std::string_view name) {
    if (index.table.empty()) return names.size();
    size_t mask = index.table.size() - 1;
    for (size_t slot = NameHash(name) & mask;; slot = (slot + 1) & mask) {
        uint32_t at = index.table[slot];
        if (at == 0) return names.size();
        if (names[at - 1] == name) return at - 1;
    }
}

void PlaceName(NameIndex& index, std::string_view name, size_t at) {
    size_t mask = index.table.size() - 1;
    size_t slot = NameHash(name) & mask;
    while (index.table[slot] != 0) slot = (slot + 1) & mask;
    index.table[slot] = uint32_t(at + 1);
}

// Indexes every name anew: after a removal has moved the later ones.
void IndexNames(NameIndex& index, const std::vector<std::string>& names) {
    size_t size = 16;
    while (size < names.size() * 2) size *= 2;
    index.table.assign(size, 0);
    for (size_t at = 0; at < names.size(); at++) PlaceName(index, names[at], at);
}

// Indexes the name just put at the end of names; the table doubles when it
// would be more than half full.
void IndexLastName(NameIndex& index, const std::vector<std::string>& names) {
    if (names.size() * 2 > index.table.size()) IndexNames(index, names);
    else PlaceName(index, names.back(), names.size() - 1);
}

// A group's keys and their values, in the order they first came.
struct Group {
    std::vector<std::string> keys;
    std::vector<std::string> values;  // beside their keys
    NameIndex index;                  // of the keys
};

struct Profile {
    std::string path;
    std::vector<std::string> names;  // of the groups, in the order they first came
    std::vector<Group> groups;       // beside their names
    NameIndex index;                 // of the names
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

std::string_view Trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Bytes below 0x20 other than the tab (the NUL among them), and DEL, never
// belong in the text.
bool HasControl(std::string_view text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    return false;
}

Group* FindGroup(Profile& profile, std::string_view name) {
    size_t at = FindName(profile.index, profile.names, name);
    return at < profile.groups.size() ? &profile.groups[at] : nullptr;
}

// A group named twice goes on where it began: its position, the group
// made when it is new.
size_t OpenGroup(Profile& profile, std::string_view name) {
    size_t at = FindName(profile.index, profile.names, name);
    if (at < profile.names.size()) return at;
    profile.names.emplace_back(name);
    profile.groups.emplace_back();
    IndexLastName(profile.index, profile.names);
    return at;
}

// The last value given to a key wins, in the place where the key first
// came, as an editor's reader would take it.
void SetKey(Group& group, std::string_view key, std::string_view value) {
    size_t at = FindName(group.index, group.keys, key);
    if (at < group.keys.size()) {
        group.values[at].assign(value);
        return;
    }
    group.keys.emplace_back(key);
    group.values.emplace_back(value);
    IndexLastName(group.index, group.keys);
}

void RemoveKey(Group& group, std::string_view key) {
    size_t at = FindName(group.index, group.keys, key);
    if (at == group.keys.size()) return;
    group.keys.erase(group.keys.begin() + ptrdiff_t(at));
    group.values.erase(group.values.begin() + ptrdiff_t(at));
    IndexNames(group.index, group.keys);
}

// Parses INI text: blank lines, ";" or "#" comments, "[group]" lines and
// "key=value" lines inside a group. False at the first line that is none of
// these, and for a NUL or control byte anywhere.
bool ParseProfile(std::string_view text, Profile& profile) {
    size_t at = 0;
    constexpr size_t NoGroup = SIZE_MAX;
    size_t current = NoGroup;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (HasControl(line)) return false;
        std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            if (trimmed.back() != ']' || trimmed.size() < 3) return false;
            std::string_view name = trimmed.substr(1, trimmed.size() - 2);
            if (name.find(']') != std::string_view::npos || name != Trim(name)) return false;
            current = OpenGroup(profile, name);
            continue;
        }
        size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos || current == NoGroup) return false;
        std::string_view key = Trim(trimmed.substr(0, equals));
        if (key.empty()) return false;
        SetKey(profile.groups[current], key, Trim(trimmed.substr(equals + 1)));
    }
    return true;
}

void FormatGroup(std::string& text, std::string_view name, const Group& group) {
    if (group.keys.empty()) return;
    if (!text.empty()) text += '\n';
    text += '[';
    text += name;
    text += "]\n";
    for (size_t k = 0; k < group.keys.size(); k++) {
        text += group.keys[k];
        text += '=';
        text += group.values[k];
        text += '\n';
    }
}

// One write to a profile, kept apart from it until the file is on disk, so
// that a write that fails leaves the profile as it was without a copy of
// it: the group at `at` (the count of groups: a new one) named name becomes
// *group, in its place or after all the others when `last`; a null group
// removes it.
struct Change {
    size_t at;
    std::string_view name;  // never a view of the profile's own names, which the change moves
    Group* group;
    bool last;
};

std::string FormatProfile(const Profile& profile, const Change& change) {
    std::string text;
    size_t count = profile.groups.size();
    for (size_t g = 0; g < count; g++) {
        if (g != change.at) FormatGroup(text, profile.names[g], profile.groups[g]);
        else if (change.group != nullptr && !change.last) FormatGroup(text, change.name, *change.group);
    }
    if (change.group != nullptr && (change.last || change.at == count)) FormatGroup(text, change.name, *change.group);
    return text;
}

// Takes *change.group into the profile.
void ApplyChange(Profile& profile, const Change& change) {
    size_t count = profile.groups.size();
    if (change.at < count && change.group != nullptr && !change.last) {
        profile.groups[change.at] = std::move(*change.group);
        return;
    }
    if (change.at < count) {
        profile.names.erase(profile.names.begin() + ptrdiff_t(change.at));
        profile.groups.erase(profile.groups.begin() + ptrdiff_t(change.at));
        IndexNames(profile.index, profile.names);
    }
    if (change.group == nullptr) return;
    profile.names.emplace_back(change.name);
    profile.groups.push_back(std::move(*change.group));
    IndexLastName(profile.index, profile.names);
}

// Reads the regular file at path whole, at most limit bytes of it, without
// ever waiting on it: the kind is tested before the open and again on the
// open descriptor (O_NONBLOCK keeps a FIFO put there in between from holding
// the open). 0 with *text (malloc'd, a NUL after its bytes; the caller's to
// free) and *length set; *more, when not null, says whether the file held
// more than limit bytes, of which the text holds the first limit. With a
// null more a larger file is not read: EFBIG. Else the errno of the failure:
// ENOENT for no file, EISDIR for a folder and EINVAL for another kind of
// file (*mode then says which), ENOMEM.
int ReadWhole(const std::string& path, size_t limit, char** text, size_t* length, bool* more, mode_t* mode) {
    limit = std::min(limit, SIZE_MAX / 4);  // no file is that large, and room for one byte more stays countable
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return errno;
    *mode = info.st_mode;
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (more == nullptr && size_t(info.st_size) > limit) return EFBIG;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    int error = 0;
    if (fstat(fd, &info) != 0) error = errno;
    else if (*mode = info.st_mode; !S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    // Room for what the file holds and one byte more, which tells a file
    // that has grown since, or one past the bound.
    size_t room = std::min(size_t(info.st_size), limit) + 1;
    char* bytes = error == 0 ? static_cast<char*>(malloc(room + 1)) : nullptr;
    if (error == 0 && bytes == nullptr) error = ENOMEM;
    size_t done = 0;
    while (error == 0) {
        if (done == room) {
            if (room > limit) break;  // a byte past the bound: there is more
            size_t grown = std::min(room * 2, limit + 1);
            char* larger = static_cast<char*>(realloc(bytes, grown + 1));
            if (larger == nullptr) {
                error = ENOMEM;
                break;
            }
            bytes = larger;
            room = grown;
        }
        ssize_t got = read(fd, bytes + done, room - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        done += size_t(got);
    }
    close(fd);
    bool over = done > limit;
    if (error == 0 && over && more == nullptr) error = EFBIG;
    if (error != 0) {
        free(bytes);
        return error;
    }
    if (over) done = limit;
    bytes[done] = '\0';
    *text = bytes;
    *length = done;
    if (more != nullptr) *more = over;
    return 0;
}

// Reads the profile's file. False for a file that is not a regular one; a
// missing file is an empty profile, and so is a damaged one, which is said.
bool LoadProfile(Profile& profile) {
    char* text = nullptr;
    size_t length = 0;
    mode_t mode = 0;
    int error = ReadWhole(profile.path, ProfileLimit, &text, &length, nullptr, &mode);
    if (error == ENOENT) return true;
    if (mode != 0 && !S_ISREG(mode)) {
        ReportNotRegular(profile.path, mode);
        return false;
    }
    if (error != 0 && error != EFBIG) {
        fprintf(stderr, "%s: %s can't be read (%s): its settings are not used\n", ProgramName(),
                profile.path.c_str(), strerror(error));
        return true;
    }
    bool parsed = error == 0 && ParseProfile(std::string_view(text, length), profile);
    free(text);
    if (!parsed) {
        profile.names.clear();
        profile.groups.clear();
        profile.index.table.clear();
        fprintf(stderr, "%s: %s is damaged: read as empty, it is replaced at the next change\n", ProgramName(),
                profile.path.c_str());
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

bool WriteAll(int fd, std::string_view text) {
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
bool WriteWhole(const std::string& path, std::string_view text, const char* what) {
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

// Writes the profile as the change makes it, then takes the change in:
// false (the profile and its file as they were) when the text would pass
// the bound or the write fails.
bool StoreChange(Profile& profile, const Change& change) {
    std::string text = FormatProfile(profile, change);
    if (text.size() > ProfileLimit) {
        SetError(PMERR_INVALID_PARAMETER);
        return false;
    }
    if (!WriteWhole(profile.path, text, "settings are")) return false;
    ApplyChange(profile, change);
    return true;
}

Profile* FindProfile(HINI hini) {
    auto found = Profiles.find(reinterpret_cast<uintptr_t>(hini));
    return found != Profiles.end() ? found->second.get() : nullptr;
}

// A list of NUL-terminated names with one more NUL after the last, copied
// into out as it is made: cut at size, the last byte then a NUL.
struct NameList {
    char* out;
    ULONG size;
    size_t length = 0;  // of the whole list, also past size
};

void AddBytes(NameList& list, const char* bytes, size_t count) {
    if (list.length < list.size)
        memcpy(list.out + list.length, bytes, std::min<size_t>(count, list.size - list.length));
    list.length += count;
}

void AddName(NameList& list, std::string_view name) {
    AddBytes(list, name.data(), name.size());
    AddBytes(list, "", 1);
}

// Answers the bytes copied.
ULONG EndList(NameList& list) {
    AddBytes(list, "", 1);
    if (list.length <= list.size) return ULONG(list.length);
    list.out[list.size - 1] = '\0';
    return list.size;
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
    std::string_view text(name);
    return text == Trim(text) && text[0] != '[' && text[0] != ';' && text[0] != '#';
}

bool ValidValue(std::string_view text) { return !HasControl(text) && text == Trim(text); }

}  // namespace

bool ReplaceProfileGroup(HINI hini, const char* app, const std::vector<std::pair<std::string, std::string>>& keys) {
    std::lock_guard<std::mutex> hold(ProfilesLock);
    Profile* profile = FindProfile(hini);
    if (profile == nullptr || !ValidName(app, ']')) {
        SetError(PMERR_INVALID_PARAMETER);
        return false;
    }
    Group group;
    for (const auto& pair : keys) {
        if (!ValidName(pair.first.c_str(), '=') || !ValidValue(pair.second)) {
            SetError(PMERR_INVALID_PARAMETER);
            return false;
        }
        SetKey(group, pair.first, pair.second);
    }
    return StoreChange(*profile, {FindName(profile->index, profile->names, app), app, &group, true});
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
    if (!LoadProfile(*profile)) {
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
        NameList list{out, size};
        for (size_t g = 0; g < profile->groups.size(); g++)
            if (!profile->groups[g].keys.empty()) AddName(list, profile->names[g]);
        return EndList(list);
    }
    Group* group = FindGroup(*profile, app);
    if (key == nullptr) {
        NameList list{out, size};
        if (group != nullptr)
            for (const std::string& name : group->keys) AddName(list, name);
        return EndList(list);
    }
    if (group != nullptr) {
        size_t at = FindName(group->index, group->keys, key);
        if (at < group->keys.size()) return CopyText(group->values[at].c_str(), out, size);
    }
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
        (key != nullptr && text != nullptr && !ValidValue(text))) {
        SetError(PMERR_INVALID_PARAMETER);
        return FALSE;
    }
    Change change{FindName(profile->index, profile->names, app), app, nullptr, false};
    bool known = change.at < profile->groups.size();
    Group changed;
    if (key != nullptr) {
        if (known) changed = profile->groups[change.at];  // the one group, not the profile
        if (text != nullptr) SetKey(changed, key, text);
        else RemoveKey(changed, key);
        // Removing a key of a group that is not there makes no group.
        if (known || text != nullptr) change.group = &changed;
    }
    return StoreChange(*profile, change) ? TRUE : FALSE;
}

BOOL PrfWriteFileWhole(PCSZ file, const char* text, ULONG length) {
    if (file == nullptr || file[0] != '/' || (text == nullptr && length != 0)) {
        SetError(PMERR_INVALID_PARAMETER);
        errno = EINVAL;
        return FALSE;
    }
    return WriteWhole(file, std::string_view(text != nullptr ? text : "", length), "its contents are") ? TRUE : FALSE;
}

const char* PrfFileKind(PCSZ file) {
    struct stat info;
    if (file == nullptr || stat(file, &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
    return FileKind(info.st_mode);
}

BOOL PrfReadFileWhole(PCSZ file, ULONG limit, char** text, ULONG* length, BOOL* more) {
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    if (more != nullptr) *more = FALSE;
    if (file == nullptr || file[0] != '/' || text == nullptr || length == nullptr) {
        SetError(PMERR_INVALID_PARAMETER);
        errno = EINVAL;
        return FALSE;
    }
    char* bytes = nullptr;
    size_t read = 0;
    bool over = false;
    mode_t mode = 0;
    int error = ReadWhole(file, limit, &bytes, &read, more != nullptr ? &over : nullptr, &mode);
    if (error == 0) {
        *text = bytes;
        *length = ULONG(read);
        if (more != nullptr) *more = over ? TRUE : FALSE;
        return TRUE;
    }
    if (error == ENOENT) {
        SetError(PMERR_RESOURCE_NOT_FOUND);  // no file is an answer, not a fault: nothing is said
    } else if (mode != 0 && !S_ISREG(mode)) {
        ReportNotRegular(file, mode);
        SetError(PMERR_REFUSED);
    } else {
        fprintf(stderr, "%s: %s can't be read (%s): its contents are not used\n", ProgramName(), file,
                strerror(error));
        SetError(error == ENOMEM ? PMERR_INSUFFICIENT_MEMORY : PMERR_REFUSED);
    }
    errno = error;
    return FALSE;
}
