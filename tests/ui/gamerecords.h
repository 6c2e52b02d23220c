// SPDX-License-Identifier: GPL-2.0-or-later
// The fake game's records for one test that has brisvue start it: a folder
// of the test's own (FAKEGAME_RECORD while the object lives) and the runs
// expected so far.
#pragma once

#include "clientharness.h"
#include "fakegame.h"
#include "ui/launcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace uitest {

class GameRecords {
public:
    GameRecords() { setenv("FAKEGAME_RECORD", dir.Path().c_str(), 1); }
    ~GameRecords() { unsetenv("FAKEGAME_RECORD"); }

    const std::string& Path() const { return dir.Path(); }
    std::string File(const std::string& name) const { return dir.File(name); }
    // How many runs the test has waited for so far.
    size_t Launched() const { return launched; }

    // The one more run of the game that the test's last start should have
    // made; an empty one, with a failure, when it did not come. It returns
    // once brisvue knows that game ended, so that the next Connect asks no
    // second-game question.
    fakegame::Run NextRun() {
        std::vector<fakegame::Run> runs = fakegame::WaitForRuns(dir.Path(), ++launched);
        if (runs.size() != launched) {
            ADD_FAILURE() << "expected " << launched << " runs of the game, found " << runs.size();
            return {};
        }
        EXPECT_TRUE(fakegame::WaitUntilReaped(runs.back().pid));
        EXPECT_TRUE(PumpUntil([] { return !GameRunning(); }, 2000)) << "the ended game is still known as running";
        return runs.back();
    }

    // Pumps a while and tells how many runs the game recorded by then.
    size_t RunsAfterAWhile() {
        Pump(300);
        return fakegame::Runs(dir.Path()).size();
    }

private:
    testsupport::TempDir dir;
    size_t launched = 0;
};

// A run's arguments after the program's name.
inline std::vector<std::string> Args(const fakegame::Run& run) {
    return run.args.empty() ? run.args : std::vector<std::string>(run.args.begin() + 1, run.args.end());
}

}  // namespace uitest
