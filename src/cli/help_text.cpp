// The texts of --help: the overview, and one per command with its options and an example.
#include <cstring>

#include "cli/command_line.h"

namespace kolvane::cli {

const char* UsageText() {
  return R"(usage: kolvane COMMAND ARGUMENTS [options]

commands:
  list    ARCHIVE [PATTERN...]           list the entries
  create  ARCHIVE PATH... [options]      new archive from files and folders
  add     ARCHIVE PATH... [options]      add to an archive (made when missing), replacing
                                         entries of the same name
  extract ARCHIVE [PATTERN...] [options] extract entries
  test    ARCHIVE [PATTERN...]           check the entries' data
  remove  ARCHIVE PATTERN...             remove every entry a PATTERN selects
  cat     ARCHIVE PATTERN                entry data to standard output
  sfx     OUTPUT ARCHIVE                 make a self-extracting program
  about                                  show the component's About box

ARCHIVE '-' is standard input (list, test, extract, cat) or standard output (create).
'kolvane COMMAND --help' describes a command's options, with an example.

options for create and add:
  -l, --level N, -0 ... -9  compression level (default 6; 0 stores with deflate)
  -Z, --method M         store, deflate (the default), bzip2, lzma, xz or zstd
  -T, --threads N        compress on N threads (default: one per core; same archive)
  -C, --base DIR         take relative paths from DIR and store names relative to it
  -j, --no-paths         store bare file names
      --no-recurse       do not descend into subfolders (-r, the default, is accepted)
  -x, --exclude PATTERN  leave out files whose names match (repeatable)
  -i, --include PATTERN  take only files whose names match (repeatable)
  -u, --update           add new files and replace entries older than their file
  -f, --freshen          only replace entries older than their file
  -D, --no-folder-entries  no entries for empty folders
  -y, --symlinks         store symbolic links as links instead of the files they name
  -z, --comment TEXT     archive comment (create only)
      --entry-comment TEXT  comment of every added entry

options for extract:
  -d, --destination DIR  extract into DIR (default: the current folder)
  -j, --no-paths         extract bare file names
  -o, --overwrite        overwrite existing files without asking
  -n, --never-overwrite  never overwrite existing files
  -T, --threads N        decode and write on N threads, also for test (default: one per core)
      --unsafe-links     also make links whose target is absolute or leads outside the
                         destination (refused by default)

pattern options (list, extract, test, cat, remove):
  -x, --exclude PATTERN  leave out entries that match (repeatable)
  -C, --ignore-case      letters match without case
  -W, --wildcard-stops-at-slash  '*' and '?' do not match '/'

password options (create, add, extract, test, cat):
  -p, --password         ask for the password on the terminal, without echo
      --password-file FILE  take the password from the first line of FILE
      --encryption METHOD  how create and add encrypt: zipcrypto (the default), aes128,
                         aes192 or aes256 (AES needs a reader that knows it)

common options:
      --json             JSON output (list, test, extract)
  -q, --quiet            print nothing but errors
      --progress         show the progress bar on standard error (the default on a
                         terminal, except with --json)
      --no-progress      never show progress bars
  -h, --help             show this text
      --version          show the version

Exit status: 0 success, 1 an operation failed, 2 usage error.
)";
}

namespace {

// One row of the table below. Both members point to string literals, so a row owns nothing and its
// text stays valid for the whole run. With no constructor to run, the table is initialized as a
// constant and can be read even while other static objects are still being set up.
struct CommandHelp {
  // The name exactly as typed on the command line, since the lookup compares it whole and with
  // case.
  const char* command;
  // The complete text with its final line break, ready to print. It stands alone: options shared
  // by several commands are repeated in each text, so a change to one of them has to be made in
  // every text that lists it.
  const char* text;
};

const CommandHelp kCommandHelp[] = {
    {"list", R"(usage: kolvane list ARCHIVE [PATTERN...] [options]

Lists the entries: size, packed size, date and time, attributes, '*' for an encrypted
entry, name and comment; then the totals and the archive comment. With PATTERNs only the
entries they select.

  -x, --exclude PATTERN  leave out entries that match (repeatable)
  -C, --ignore-case      letters match without case
  -W, --wildcard-stops-at-slash  '*' and '?' do not match '/'
      --json             one JSON object: comment and entries with name, size, packed,
                         date (with its UTC offset), attributes, encrypted, comment, crc32,
                         method, and mode for entries made on Unix

example:
  kolvane list backup.zip '*.txt' -x 'old/*'
)"},
    {"create", R"(usage: kolvane create ARCHIVE PATH... [options]

Makes a new archive (replacing ARCHIVE) from files and folders (with their subfolders).
Each PATH is one name, as the shell gives it. ARCHIVE '-' writes the archive to standard
output.

  -l, --level N, -0 ... -9  compression level (default 6; 0 stores with deflate)
  -Z, --method M         store, deflate (the default), bzip2, lzma, xz or zstd
  -T, --threads N        compress on N threads (default: one per core; same archive)
  -C, --base DIR         take relative paths from DIR and store names relative to it
  -j, --no-paths         store bare file names
      --no-recurse       do not descend into subfolders (-r is accepted)
  -x, --exclude PATTERN  leave out files whose names match (repeatable)
  -i, --include PATTERN  take only files whose names match (repeatable)
  -D, --no-folder-entries  no entries for empty folders
  -y, --symlinks         store symbolic links as links instead of the files they name
  -z, --comment TEXT     archive comment
      --entry-comment TEXT  comment of every added entry
  -p, --password         ask for a password twice on the terminal and encrypt
      --password-file FILE  take the password from the first line of FILE
      --encryption METHOD  zipcrypto (the default), aes128, aes192 or aes256

example:
  kolvane create backup.zip docs notes.txt -x '*.tmp' -9
)"},
    {"add", R"(usage: kolvane add ARCHIVE PATH... [options]

Adds files to an archive, which is made when it does not exist. An entry of the same name
is replaced in the same rewrite.

  -l, --level N, -0 ... -9  compression level (default 6; 0 stores with deflate)
  -Z, --method M         store, deflate (the default), bzip2, lzma, xz or zstd
  -T, --threads N        compress on N threads (default: one per core; same archive)
  -C, --base DIR         take relative paths from DIR and store names relative to it
  -j, --no-paths         store bare file names
      --no-recurse       do not descend into subfolders (-r is accepted)
  -x, --exclude PATTERN  leave out files whose names match (repeatable)
  -i, --include PATTERN  take only files whose names match (repeatable)
  -g, --grow             write the new entries where the directory began: costs the new
                         data, not a copy; the file, its owner and hard links are kept
  -u, --update           add new files and replace entries older than their file
  -f, --freshen          only replace entries older than their file
  -D, --no-folder-entries  no entries for empty folders
  -y, --symlinks         store symbolic links as links instead of the files they name
      --entry-comment TEXT  comment of every added entry
  -p, --password         ask for a password twice on the terminal and encrypt
      --password-file FILE  take the password from the first line of FILE
      --encryption METHOD  zipcrypto (the default), aes128, aes192 or aes256

example:
  kolvane add backup.zip docs -u
)"},
    {"extract", R"(usage: kolvane extract ARCHIVE [PATTERN...] [options]

Extracts the entries that the PATTERNs select (all without one). A file that exists is
asked about on a terminal ([y]es, [n]o, [A]ll, [N]one, [r]ename); without a terminal it
is kept. ARCHIVE '-' reads the archive from standard input.

  -d, --destination DIR  extract into DIR (default: the current folder)
  -j, --no-paths         extract bare file names
  -o, --overwrite        overwrite existing files without asking
  -n, --never-overwrite  never overwrite existing files
  -T, --threads N        decode and write on N threads (default: one per core; same files)
      --unsafe-links     also make links whose target is absolute or leads outside the
                         destination (refused by default)
  -x, --exclude PATTERN  leave out entries that match (repeatable)
  -C, --ignore-case      letters match without case
  -W, --wildcard-stops-at-slash  '*' and '?' do not match '/'
      --json             one JSON object, {"entries": [...]}, each entry with its name,
                         result (ok, failed, skipped) and error (null when none)
  -p, --password         ask for the password on the terminal first, without echo;
                         without it, an entry that needs one asks when standard input is
                         a terminal (and one the password does not open asks again)
      --password-file FILE  take the password from the first line of FILE; nothing asked

example:
  kolvane extract backup.zip 'docs/*' -d restored -o
)"},
    {"test", R"(usage: kolvane test ARCHIVE [PATTERN...] [options]

Reads the entries that the PATTERNs select (all without one) and checks their data.

  -T, --threads N        decode on N threads (default: one per core; same verdicts)
  -x, --exclude PATTERN  leave out entries that match (repeatable)
  -C, --ignore-case      letters match without case
  -W, --wildcard-stops-at-slash  '*' and '?' do not match '/'
      --json             one JSON object, {"entries": [...]}, each entry with its name,
                         result (ok, failed, skipped) and error (null when none)
  -p, --password         ask for the password on the terminal first, without echo;
                         without it, an entry that needs one asks when standard input is
                         a terminal (and one the password does not open asks again)
      --password-file FILE  take the password from the first line of FILE; nothing asked

example:
  kolvane test backup.zip
)"},
    {"remove", R"(usage: kolvane remove ARCHIVE PATTERN... [options]

Removes every entry that a PATTERN selects, all in one rewrite.

  -x, --exclude PATTERN  keep entries that match (repeatable)
  -C, --ignore-case      letters match without case
  -W, --wildcard-stops-at-slash  '*' and '?' do not match '/'

example:
  kolvane remove backup.zip '*.tmp'
)"},
    {"cat", R"(usage: kolvane cat ARCHIVE PATTERN [options]

Writes the data of each file entry that PATTERN selects to standard output, in order.

  -x, --exclude PATTERN  leave out entries that match (repeatable)
  -C, --ignore-case      letters match without case
  -W, --wildcard-stops-at-slash  '*' and '?' do not match '/'
  -p, --password         ask for the password on the terminal first, without echo;
                         without it, an entry that needs one asks when standard input is
                         a terminal (and one the password does not open asks again)
      --password-file FILE  take the password from the first line of FILE; nothing asked

example:
  kolvane cat backup.zip docs/readme.txt | less
)"},
    {"sfx", R"(usage: kolvane sfx OUTPUT ARCHIVE

Makes OUTPUT, a program that extracts ARCHIVE's entries when run. OUTPUT keeps a file
that is already there and differs, asking first; OUTPUT -o replaces such
files without asking (OUTPUT --help lists its options).

example:
  kolvane sfx backup.run backup.zip
)"},
    {"about", R"(usage: kolvane about

Shows the component's About box as text.
)"},
};

}  // namespace

// Searches the rows from the top and returns the first exact match: "list" finds its text, while
// "List", "lis" and an empty name find nothing. The pointer refers to the table's literal and not
// to the argument, so it outlives the string passed in. A second row with the same name would
// never be reached.
const char* CommandHelpText(const std::string& command) {
  // One side is a std::string, so this compares characters; two plain char pointers would compare
  // addresses.
  for (const CommandHelp& help : kCommandHelp)
    if (command == help.command) return help.text;
  // An unknown name is told apart from a text by the null pointer, so the caller has to test the
  // result before printing it: the C output functions do not accept a null string.
  return nullptr;
}

}  // namespace kolvane::cli
