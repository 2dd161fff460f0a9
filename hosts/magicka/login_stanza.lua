-- The stored message shown to each caller at logon: put this line at the top
-- of Magicka's scripts/login_stanza.lua (before its quick-login question, so
-- that every caller sees it), with the path of velkdoor-logon.sh where you
-- copied it. The arguments: the command, stdio, the codepage.
bbs_run_door("/home/bbs/magicka/velk/velkdoor-logon.sh", true, "CP437");
