#!/bin/sh
# velkdoor under Magicka. Copy this script into a directory of its own under
# Magicka's BBS Path (for example <BBS Path>/velk/): the stored message is kept
# there, one for all nodes, and Magicka must be able to write it. Magicka runs
# the command with the node and the socket as arguments and writes
# node<N>/door32.sys under its BBS Path; with Stdio = true the caller is on
# standard input and output, a pty Magicka relays (telnet stripped).
here=$(cd "$(dirname "$0")" && pwd)
exec /usr/bin/velkdoor -l stdio -n "$1" -t "$here" "${here%/*}/node$1/door32.sys"
