// The FOSSIL driver on Linux: port n (from 0) is the line that VELK_COM<n+1>
// names, opened at Init, when the drop file has said which port the call is on.
#pragma once

#include <poll.h>

#include <cstddef>

class Line;

// Notes the descriptors the door was started with, before it opens any: only
// those may be the line a drop file's handle names.
void LineDriverNoteInherited();
// Attaches the driver (FossilAttach) and registers its sync handler.
void LineDriverInstall();
// The setting the line of port (from 0) opens with, as VELK_COM<n> writes it:
// the command line's, else VELK_COM<n>, else what the drop file handed over
// (buf holds it), else nullptr for the port's own device; *source says which.
const char* LineDriverSetting(int port, char* buf, std::size_t size, const char** source);
// The line of a port while it is open, else nullptr.
Line* LineDriverLine(int port);
// True once for a line that was open and has hung up since the last look,
// unless the door is already closing it (Flush was called).
bool LineDriverTakeHangup(int port);
// Every open line counts as hung up from now on (the host said the caller left).
void LineDriverHangUpAll();
// Writes every queue out (the sync handler).
void LineDriverSync();
// Adds the descriptors of the open lines that may bring input or a hang-up;
// input false: only a hang-up is of interest. Returns how many were added.
int LineDriverPollFds(pollfd* fds, int room, bool input);
// Tells each line what poll reported for its descriptor (called after every
// completed poll, a time-out included); marks those reported hung up.
void LineDriverNoteEvents(const pollfd* fds, int n);
// Input already taken in and waiting on some line.
bool LineDriverInputBuffered();
// The ms until a line gives up a key it holds back (-1: none held).
int LineDriverHeldMs();
// Terminal modes and descriptor flags given back (process exit).
void LineDriverRestore();
// Whether standard error may reach the caller: an open line's own descriptor,
// or what the hand-over decision says (the caller's terminal, or a pipe beside
// a stdio line that the host may relay).
bool LineDriverIsStandardError();
// The hand-over decided for port (from 0; -1 for the port the drop file named)
// with the facts as they are now: the same for a visit and for --check.
struct HandoverDecision;
const HandoverDecision& LineDriverDecision(int port);
// Whether the door was started with fd open (LineDriverNoteInherited).
bool LineDriverInheritedFd(int fd);
// Closes every line and forgets them (tests).
void LineDriverReset();
