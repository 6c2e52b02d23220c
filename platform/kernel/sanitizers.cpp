// SPDX-License-Identifier: GPL-2.0-or-later
// What the sanitizers of a sanitizer build pass over, in every program of
// that build (brisvue itself, its tests and benchmarks): only what lies inside
// the system's own libraries, which are not built with the sanitizers.

// Under the address sanitizer: fontconfig keeps a cache it never frees, and
// so does libdbus (Qt reaches the session bus through it for the desktop's
// settings and accessibility, and the library is never shut down): no leak
// of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

// Under the thread sanitizer: Debian's Qt and glib are not built with it,
// so the locking inside them (the thread pool Qt Gui paints with, Qt's wait
// conditions) is invisible to it and their own hand-overs look like races.
// Only what lies inside those libraries is passed over; the hand-over from
// the receive thread to the window is this program's own and stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Gui.so.6\nmutex:QWaitCondition\ncalled_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
