// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the real brisvue in the test's own process against a real decoyd:
// start-up as main does it, the widgets behind the window handles, modal
// windows worked by a driver from inside their loops, and every error box
// recorded and closed.
#pragma once

#include "support/support.h"
#include "window/pmwin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace uitest {

struct Box {
    std::string title;
    std::string text;
};

// Every message box shown since the last ClearBoxes, each closed at once.
const std::vector<Box>& Boxes();
void ClearBoxes();

// A decoyd process on a free port of 127.0.0.1, ready once Start returns true.
class Decoy {
public:
    bool Start();
    unsigned short Port() const { return port; }
    // How many datagrams decoyd has logged so far.
    int Received();

private:
    testsupport::Child child;
    unsigned short port = 0;
};

// One run of brisvue: a configuration in a folder of its own, the program
// path inside it, StartBrisvue, and at the end WM_CLOSE and RunBrisvue.
class Client {
public:
    ~Client();
    // Writes brisvue.cfg and starts up: StartBrisvue's result (0: running).
    // The user's configuration folder (where window places are kept) is
    // configHome, or a folder of this client's own when it is empty.
    int Start(const std::string& config, const std::string& configHome = "");
    // Closes the main window as the close button does and runs the loop to
    // its end: RunBrisvue's result.
    int Close();
    const testsupport::TempDir& Dir() const { return dir; }
    // The one folder PATH names from Start on, empty unless a test puts a
    // program there; the PATH before comes back with the client's end.
    std::string PathFolder() const { return dir.File("bin"); }

private:
    testsupport::TempDir dir;
    bool running = false;
    bool pathTaken = false, pathWasSet = false;
    std::string startPath;
};

// Points XDG_CONFIG_HOME and XDG_CONFIG_DIRS at folder, so that no
// configuration of the user or the system is read or written.
void UseConfigFolder(const std::string& folder);

// "Address 127.0.0.1" once per address and "Port n", with the interval.
std::string Config(unsigned short port, int addresses = 1, const std::string& interval = "0",
                   const std::string& extra = "");

// Runs the event loop until done() holds or timeoutMs pass: done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
void Pump(int milliseconds);

// The rows of a list of the main window, each its cell texts (the first
// `columns` of them, or all).
typedef std::vector<std::vector<std::string>> Rows;
Rows ListRows(ULONG listId, int columns = -1);
// The Ping cell of a server: whole milliseconds as the record holds them,
// small on loopback; empty when the round trip is unknown.
void ExpectPingCell(const std::string& cell, int32_t ping);
// Column titles of a list.
std::vector<std::string> ListTitles(ULONG listId);
// Selects a row of a list with a mouse click, as a person would.
void ClickRow(ULONG listId, int row);
QWidget* Control(ULONG id);
// Clicks a column title of a list, as a person would.
void ClickTitle(ULONG listId, int column);
// The title a list's rows are sorted by (-1: none) and whether downwards.
int SortColumn(ULONG listId, bool* descending = nullptr);
// The rows that have the selected state in the list's own view.
int SelectedRows(ULONG listId);

// The position in ServerTable of the selected server's record, INT_MAX when
// no row is selected: rows and records stand in the same order when a test
// lists them unsorted.
int32_t SelectedIndex();

// Whether a row of the server list, as the view shows it, is drawn in the
// disabled text colour: its server did not answer the last refresh.
bool RowGreyed(int row);

// The status line's text as shown.
std::string StatusText();

// The README's pictures: when BRISVUE_PICTURES names a folder, the window
// as it is drawn now is saved there as name (a PNG); otherwise nothing.
// Tests call it at the moment the picture shows (scripts/pictures.sh).
void SavePicture(QWidget* window, const char* name);
// Adds a server straight through AddServer and lists its row, as the main
// window does with a datagram from 127.0.0.1 at sourcePort with the round
// trip pingMs.
void AddReply(const std::string& infoLine, const std::string& playerLines, unsigned short sourcePort,
              int32_t pingMs);

// The local port of the client's query socket.
unsigned short ClientPort();
// Sends a status reply with the given server-info line and player lines
// from 127.0.0.1 to the client.
void SendReply(testsupport::Udp& from, const std::string& infoLine, const std::string& playerLines);

// Runs trigger (which opens a modal window and returns when it has ended)
// while a driver waits for the top-level window titled title and then calls
// act on it once. True when the window appeared and trigger returned.
bool WithModal(const std::string& title, const std::function<void()>& trigger,
               const std::function<void(QWidget*)>& act);
// Whether a top-level window with this title is shown.
bool WindowShown(const std::string& title);

// Clicks the push button of dialog whose text (its mnemonic's mark left
// out) is text.
void Click(QWidget* dialog, const std::string& text);
// The texts of the dialog's static texts, joined by line feeds.
std::string Labels(QWidget* dialog);

// The texts of decoyd's status reply as Full Info and the lists show them.
extern const char* const DecoyInfoText;
// What Full Info says of decoyd's rules after those texts.
extern const char* const DecoyRulesText;

}  // namespace uitest
