#!/usr/bin/env python3
"""The hosts' install files under hosts/: each parses as its host reads it, and
the command line it holds, with the host's specifiers filled in as the host
fills them, is one the door's own parser takes, in the mode meant.
Usage: host_install_files_test.py HOSTS_DIR PARSE_COMMAND_LINE_TOOL [EMULATOR...]
(EMULATOR: the command line that runs the tool in a cross build)."""
import configparser
import json
import os
import re
import shlex
import subprocess
import sys

hosts, tool = sys.argv[1], sys.argv[3:] + [sys.argv[2]]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def parse(args):
    """What the door's parser makes of args: a dict, or {'error': ...}."""
    run = subprocess.run(tool + args, capture_output=True, text=True, timeout=10)
    out = dict(line.split('=', 1) for line in run.stdout.splitlines() if '=' in line)
    check((run.returncode == 0) == ('error' not in out), 'exit status and output agree for %s' % args)
    return out


def read(*path):
    with open(os.path.join(hosts, *path), encoding='utf-8') as f:
        return f.read()


# ---- Synchronet: install-xtrn.ini as exec/install-xtrn.js reads it ----
# Its ini reader takes root keys before any section, ";" comments, and
# "key = value"; settings, type and event are JavaScript expressions over the
# names of sbbsdefs.js.
SBBSDEFS = {'XTRN_MULTIUSER': 1 << 0, 'XTRN_IO_INTS': 1 << 2, 'XTRN_EVENTONLY': 1 << 5,
            'XTRN_NATIVE': 1 << 14, 'XTRN_DOOR32': 12, 'EVENT_LOGON': 1}


def js_flags(expr):
    """An expression of sbbsdefs.js names and numbers joined by "|"."""
    value = 0
    for term in expr.split('|'):
        term = term.strip()
        if term in SBBSDEFS:
            value |= SBBSDEFS[term]
        elif re.fullmatch(r'0x[0-9a-fA-F]+|\d+', term):
            value |= int(term, 0)
        else:
            raise ValueError('not a name install-xtrn.js knows: %r' % term)
    return value


def synchronet():
    ini = configparser.ConfigParser(comment_prefixes=(';',), inline_comment_prefixes=None,
                                    interpolation=None, default_section='\0root')
    ini.optionxform = str.lower  # install-xtrn.js reads keys without regard to case
    ini.read_string('[\0root]\n' + read('synchronet', 'install-xtrn.ini'))
    check(ini.get('\0root', 'name', fallback=''), 'Synchronet: the root Name')
    progs = {s.split(':', 1)[1]: ini[s] for s in ini.sections() if s.startswith('prog:')}
    check(set(progs) == {'VELK', 'VELKLOGN'}, 'Synchronet: the two [prog:] sections, found %s' % sorted(progs))
    # Synchronet's own specifiers, as a node fills them in.
    filled = {'%F': '/sbbs/node1/DOOR32.SYS', '%N': '/sbbs/node1/', '%#': '1'}
    for code, prog in progs.items():
        check(len(code) <= 16, 'Synchronet %s: an internal code of at most 16 characters' % code)
        check(len(prog.get('name', '')) <= 40, 'Synchronet %s: a name of at most 40 characters' % code)
        cmd = prog['cmd']
        check(len(cmd) <= 63, 'Synchronet %s: a command line of at most 63 characters: %r' % (code, cmd))
        settings = js_flags(prog['settings'])
        for flag in ('XTRN_NATIVE', 'XTRN_IO_INTS', 'XTRN_MULTIUSER'):
            check(settings & SBBSDEFS[flag], 'Synchronet %s: settings include %s' % (code, flag))
        check(js_flags(prog['type']) == SBBSDEFS['XTRN_DOOR32'], 'Synchronet %s: DOOR32.SYS' % code)
        words = cmd.split()
        check('%F' in words and '%N' not in words, 'Synchronet %s: the drop file named by %%F' % code)
        check(os.path.isabs(words[0]) and words[0].endswith('/velkdoor'), 'Synchronet %s: the door by its path' % code)
        got = parse([filled.get(w, w) for w in words[1:]])
        check(got.get('drop') == filled['%F'], 'Synchronet %s: the drop file reaches the door: %s' % (code, got))
        check(got.get('textdir'), 'Synchronet %s: -t names the text files: %s' % (code, got))
        logon = code == 'VELKLOGN'
        check(got.get('mode') == ('logon' if logon else 'visit'), 'Synchronet %s: the mode: %s' % (code, got))
        if logon:
            check(js_flags(prog['event']) == SBBSDEFS['EVENT_LOGON'], 'Synchronet %s: a logon event' % code)
            check(settings & SBBSDEFS['XTRN_EVENTONLY'], 'Synchronet %s: an event only, in no menu' % code)
        else:
            check('event' not in prog, 'Synchronet %s: no event' % code)
    # The two share one text-files directory.
    check(len({parse([filled.get(w, w) for w in p['cmd'].split()[1:]]).get('textdir') for p in progs.values()}) == 1,
          'Synchronet: both entries use the same -t')


# ---- ENiGMA½: the include file; hjson, here written as JSON with comment lines ----
def enigma():
    text = read('enigma', 'velkdoor.hjson')
    body = '\n'.join(l for l in text.splitlines() if not l.lstrip().startswith('//'))
    menus = json.loads(body)['menus']
    check(set(menus) == {'doorVelk', 'velkLogonMessage'}, 'ENiGMA: the two menus, found %s' % sorted(menus))
    # What abracadabra formats into args, as ENiGMA fills them in for node 2.
    filled = {'{node}': '2', '{dropFilePath}': '/opt/enigma-bbs/drop/node2/DOOR32.SYS', '{srvPort}': '4321'}
    dirs = set()
    for name, menu in menus.items():
        config = menu['config']
        check(menu.get('module') == 'abracadabra', 'ENiGMA %s: the abracadabra module' % name)
        check(config.get('dropFileType') == 'DOOR32', 'ENiGMA %s: DOOR32.SYS' % name)
        check(config.get('io') == 'stdio' and config.get('encoding') == 'cp437', 'ENiGMA %s: stdio, cp437' % name)
        check(os.path.isabs(config['cmd']), 'ENiGMA %s: cmd is a path, with no wrapper' % name)
        check(set(config.get('env', {})) <= {'VELK_LOG'}, 'ENiGMA %s: the env map holds only VELK_LOG' % name)
        args = [filled.get(a, a) for a in config['args']]
        check(not any('{' in a for a in args), 'ENiGMA %s: every specifier is one ENiGMA fills: %s' % (name, args))
        got = parse(args)
        check(got.get('drop') == filled['{dropFilePath}'] and got.get('node') == '2',
              'ENiGMA %s: the drop file and node reach the door: %s' % (name, got))
        logon = name == 'velkLogonMessage'
        check(got.get('mode') == ('logon' if logon else 'visit'), 'ENiGMA %s: the mode: %s' % (name, got))
        dirs.add(got.get('textdir'))
        if logon:
            check(menu.get('next') == 'fullLoginSequenceLastCallers', 'ENiGMA %s: goes on with the logon' % name)
    check(len(dirs) == 1 and None not in dirs and '' not in dirs, 'ENiGMA: both entries use the same -t: %s' % dirs)


# ---- Magicka: the doors.ini section, the menu item, the scripts ----
def script_command(name, node='3', socket='7', bbs='/home/bbs/magicka'):
    """The door's arguments as the script runs them, copied to <bbs>/velk/."""
    text = read('magicka', name)
    line = [l for l in text.splitlines() if l.startswith('exec ')]
    check(len(line) == 1, 'Magicka %s: one exec line' % name)
    words = shlex.split(line[0])[1:]
    here = bbs + '/velk'
    env = {'$1': node, '$2': socket, '$here': here, '${here%/*}': bbs}
    out = []
    for w in words:
        for k in sorted(env, key=len, reverse=True):
            w = w.replace(k, env[k])
        out.append(w)
    check(not any('$' in w for w in out), 'Magicka %s: every variable filled: %s' % (name, out))
    check(out[0] == '/usr/bin/velkdoor', 'Magicka %s: the door by its path' % name)
    return out[1:]


def magicka():
    ini = configparser.ConfigParser(comment_prefixes=(';',), interpolation=None)
    ini.read_string(read('magicka', 'doors.ini'))
    check(ini.sections() == ['Velk'], 'Magicka: one [Velk] section')
    door = ini['Velk']
    check(door.get('stdio', '').lower() == 'true', 'Magicka: Stdio = true')
    check(door.get('codepage') == 'CP437', 'Magicka: codepage CP437')
    check(door.get('command', '').endswith('/velkdoor.sh'), 'Magicka: the command is velkdoor.sh')
    menu = [l.split(None, 1) for l in read('magicka', 'doors.mnu').splitlines() if l.strip()]
    check([m[0] for m in menu] == ['HOTKEY', 'COMMAND', 'DATA'], 'Magicka: a menu item')
    check(dict(menu).get('COMMAND') == 'RUNDOOR' and dict(menu).get('DATA') == 'Velk',
          'Magicka: RUNDOOR of the [Velk] section')
    lua = read('magicka', 'login_stanza.lua')
    call = re.search(r'bbs_run_door\("([^"]+)",\s*true,\s*"CP437"\)', lua)
    check(call and call.group(1).endswith('/velkdoor-logon.sh'), 'Magicka: the logon call runs velkdoor-logon.sh')
    check(os.path.dirname(call.group(1)) == os.path.dirname(door.get('command')) if call else False,
          'Magicka: both scripts in one directory')
    for name, mode in (('velkdoor.sh', 'visit'), ('velkdoor-logon.sh', 'logon')):
        check(os.access(os.path.join(hosts, 'magicka', name), os.X_OK), 'Magicka %s: executable' % name)
        got = parse(script_command(name))
        check(got.get('mode') == mode, 'Magicka %s: the mode: %s' % (name, got))
        check(got.get('drop') == '/home/bbs/magicka/node3/door32.sys' and got.get('node') == '3',
              'Magicka %s: node 3 and its door32.sys: %s' % (name, got))
        check(got.get('textdir') == '/home/bbs/magicka/velk', 'Magicka %s: the script\'s directory: %s' % (name, got))
        check(got.get('line') == 'stdio', 'Magicka %s: the caller on stdio: %s' % (name, got))
        run = subprocess.run(['sh', '-n', os.path.join(hosts, 'magicka', name)], capture_output=True, text=True)
        check(run.returncode == 0, 'Magicka %s: sh reads it: %s' % (name, run.stderr))


# ---- WWIV 5: data/chains.json's entries and the logon lines of wwiv.ini ----
# The fields and exec modes as WWIV 5.9 stores them; the chain editor names
# the modes DOOR32 (Socket), STDIO and Listen Socket Port.
WWIV_CHAIN_KEYS = {'filename', 'description', 'exec_mode', 'dir', 'ansi', 'local_only', 'multi_user', 'acs',
                   'regby', 'usage', 'local_console_cp437', 'pause'}
WWIV_EXEC_MODES = ('none', 'DOS', 'FOSSIL', 'STDIO', 'NETFOSS', 'SOCK_PORT', 'SOCK_UNIX')


def wwiv_command(what, cmd, filled):
    """The door's arguments of a WWIV command line, with its % codes as WWIV
    fills them for node 2; WWIV runs it through /bin/sh -c."""
    # The chain editor and the ini take a command of at most 79 characters.
    check(len(cmd) <= 79, 'WWIV %s: a command line of at most 79 characters: %r' % (what, cmd))
    for code, value in filled.items():
        cmd = cmd.replace(code, value)
    check('%' not in cmd, 'WWIV %s: every code one WWIV fills: %r' % (what, cmd))
    words = shlex.split(cmd)
    check(os.path.isabs(words[0]) and words[0].endswith('/velkdoor'), 'WWIV %s: the door by its path' % what)
    return parse(words[1:])


def wwiv():
    temp = '/opt/wwiv/e/2/temp/'
    filled = {'%N': '2', '%H': '7', '%Z': '40173', '%E': temp + 'door32.sys', '%R': temp + 'door.sys'}
    chains = json.loads(read('wwiv', 'chains.json.example'))
    check(chains.get('version') == 1, 'WWIV: chains.json version 1')
    modes = {}
    dirs = set()
    for chain in chains['chains']:
        what = chain.get('description', '?')
        check(set(chain) == WWIV_CHAIN_KEYS, 'WWIV %s: the fields WWIV writes: %s' % (what, sorted(chain)))
        check(chain['exec_mode'] in WWIV_EXEC_MODES, 'WWIV %s: an exec mode WWIV knows' % what)
        check(chain['dir'] in ('bbs', 'temp'), 'WWIV %s: a launch directory WWIV knows' % what)
        check(chain['multi_user'] is True, 'WWIV %s: Multi user, for several nodes' % what)
        check(len(chain['description']) <= 40, 'WWIV %s: a description the editor shows whole' % what)
        modes[chain['exec_mode']] = got = wwiv_command(what, chain['filename'], filled)
        check(got.get('mode') == 'visit' and got.get('node') == '2', 'WWIV %s: a visit of node 2: %s' % (what, got))
        dirs.add(got.get('textdir'))
    check(sorted(modes) == ['SOCK_PORT', 'STDIO', 'none'], 'WWIV: one chain of each mode: %s' % sorted(modes))
    # STDIO: the caller on the terminal WWIV made; the socket modes name their line.
    want = {'STDIO': ('', temp + 'door.sys'), 'none': ('telnet:fd:7', temp + 'door32.sys'),
            'SOCK_PORT': ('connect:127.0.0.1:40173', temp + 'door32.sys')}
    for mode, (line, drop) in want.items():
        got = modes.get(mode, {})
        check(got.get('line') == line and got.get('drop') == drop, 'WWIV %s: line %s, %s: %s' % (mode, line, drop, got))

    ini = configparser.ConfigParser(comment_prefixes=(';',), inline_comment_prefixes=(';',), interpolation=None)
    ini.optionxform = str.upper  # WWIV reads its keys in capitals
    ini.read_string('[WWIV]\n' + read('wwiv', 'wwiv.ini.example'))
    keys = ini['WWIV']
    check(set(keys) == {'LOGON_CMD', 'SPAWNOPT[LOGON]'}, 'WWIV: the logon lines of wwiv.ini: %s' % sorted(keys))
    check(keys.get('SPAWNOPT[LOGON]', '').upper() == 'STDIO', 'WWIV: the logon runs in STDIO')
    got = wwiv_command('LOGON_CMD', keys.get('LOGON_CMD', ''), filled)
    check(got.get('mode') == 'logon' and got.get('drop') == temp + 'door.sys', 'WWIV LOGON_CMD: --logon: %s' % got)
    dirs.add(got.get('textdir'))
    check(len(dirs) == 1 and None not in dirs, 'WWIV: every entry uses the same -t: %s' % dirs)


for host in (synchronet, enigma, magicka, wwiv):
    try:
        host()
    except Exception as e:  # a file that does not parse at all
        failures.append('%s: %r' % (host.__name__, e))

# The parser itself says no to what no entry should hold.
check('error' in parse(['--logon', '--check']), 'the parser refuses two modes')
for f in failures:
    print('FAIL:', f)
print('host install files: %s' % ('ok' if not failures else '%d failed' % len(failures)))
sys.exit(1 if failures else 0)
