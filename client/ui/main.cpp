// brisvue's entry: finds its own path and runs the program.
#include "kernel/doscalls.h"
#include "ui/maindlg.h"

int main(int argc, char** argv) {
    // The configuration lies beside the real program, also when it was
    // started through PATH or a symbolic link.
    static char path[4096];
    if (DosQueryModuleName(0, sizeof path, path) != NO_ERROR) return BrisvueMain(argc > 0 ? argv[0] : "");
    return BrisvueMain(path);
}
