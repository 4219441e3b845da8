// Lines for the sysop on standard error ("pardavel: ..."): why the door refused to
// run, a terminal too small for the screen, a failure at the end. Nothing is
// written there when standard error is the caller's line, and nothing ever waits
// for it: a full pipe nobody reads, or a sysop's terminal that has stopped reading,
// loses the note.
#pragma once
#include <string>
#include <string_view>

/// The name each line starts with; the text is kept, not copied.
void SetNoteProgram(const char* name);
/// fd is (one end of) the caller's line: when standard error is the same file or
/// device, no note is written from now on.
void NoteCallersLine(int fd);
/// The sysop's terminal (-1: none any more). When standard error is that terminal,
/// notes go through fd, which does not block.
void NoteSysopTerminal(int fd);
/// Writes "name: text" and a line end, the text made printable.
void WriteNote(std::string_view text);
/// The text with each control character (0-31 and 127) shown as '?': a name from a
/// host file or a command line never moves the sysop's cursor or changes colours.
std::string PrintableNote(std::string_view text);
/// The same with async-signal-safe calls only (a signal handler, out of memory);
/// text longer than a line is cut.
void WriteNoteFromSignal(const char* text);
/// For tests: no program name, no caller's line, no terminal.
void ResetNotes();
