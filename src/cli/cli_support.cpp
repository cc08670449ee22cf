/*
 * Shared helpers that the commands build on: path and text conversion, the password step, error
 * lines and dates. Errors pass through layers: DescriptionWithCause adds the system's words,
 * PrintAutomationError the number, and PrintError writes the line. Dates go through CalendarTime
 * in both directions, and FormatDateWithOffset extends FormatDate. The functions keep no state of
 * their own, but ApplyPassword changes the control and may mark the process undumpable.
 */
#include "cli/cli_support.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kolvane/KolvaneCtrl.h"
#include "kolvane/date_conversion.h"
#include "platform/terminal.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kolvane::cli {

Text TextOf(const std::string& bytes) { return platform::AnsiToText(bytes); }
std::string FromText(const Text& text) { return platform::TextToAnsi(text); }

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string folder = platform::CurrentFolder();
  if (path.empty() || path == ".") return folder;
  // The root folder already ends in a slash, which must not be doubled.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + path;
}

bool MakeFolders(const std::string& path) {
  platform::MakeFoldersAlong(path);
  // Only the last folder's result is returned; that of the parents is not looked at here.
  return platform::MakeFolder(path);
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  return folder && *folder ? folder : "/tmp";
}

bool CopyFileToStream(const std::string& path, FILE* out) {
  FILE* in = platform::OpenRead(path);
  if (!in) return false;
  char buffer[16384];
  bool ok = true;
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    if (std::fwrite(buffer, 1, got, out) != got) ok = false;
  // fread returns 0 both at the end and on an error, so ferror tells them apart; the flush brings
  // out write errors still held in the buffer.
  ok = ok && !std::ferror(in) && std::fflush(out) == 0;
  std::fclose(in);
  return ok;
}

// The prompt wins when a password file is given as well. With neither, the control is left
// untouched and the result is true.
bool ApplyPassword(const CommandLine& line, CKolvaneCtrl& control, bool confirm) {
  std::string password;
  // A process that holds a password leaves no core dump and cannot be read by debuggers.
  if (line.askPassword || !line.passwordFile.empty()) platform::MarkProcessUndumpable();
  if (line.askPassword) {
    if (!platform::AskSecretOnTerminal("Password: ", &password)) {
      PrintError("no password given", 2);
      return false;
    }
    std::string again;
    // An empty first answer skips the second prompt and is refused below.
    if (confirm && !password.empty()) {
      if (!platform::AskSecretOnTerminal("Verify password: ", &again)) {
        PrintError("no password given", 2);
        return false;
      }
      if (again != password) {
        PrintError("the passwords differ", 2);
        return false;
      }
    }
  } else if (!line.passwordFile.empty()) {
    switch (platform::ReadSecretFileLine(line.passwordFile, &password)) {
      case platform::SecretFileResult::Ok:
        break;
      case platform::SecretFileResult::TooLong:
        PrintError("the password file " + line.passwordFile +
                       " has no line end within its first 64 KiB",
                   2);
        return false;
      case platform::SecretFileResult::Unreadable:
        PrintError("cannot read the password file " + line.passwordFile, 2);
        return false;
    }
  } else {
    return true;
  }
  // An empty password means none: entries would be added in the clear.
  if (password.empty()) {
    PrintError("the password is empty", 2);
    return false;
  }
  Text text = TextOf(password);
  control.SetPassword(text);
  // Wiped only after SetPassword has been given the text.
  platform::WipeSecret(password);
  platform::WipeSecret(text.data(), text.capacity() * sizeof(char16_t));
  return true;
}

void PrintError(const std::string& description, long number) {
  // The description is an argument, not the format, so a '%' in it prints as itself.
  std::fprintf(stderr, "kolvane: %s (%ld)\n", description.c_str(), number);
}

void PrintEntryError(const std::string& name, const std::string& cause) {
  std::fprintf(stderr, "kolvane: %s: %s\n", Printable(name).c_str(), cause.c_str());
}

std::string WithSystemCause(const std::string& description, int systemError) {
  if (systemError == 0) return description;
  return description + ": " + platform::ErrorText(systemError);
}

std::string DescriptionWithCause(const AutomationError& error) {
  return WithSystemCause(FromText(error.description()), error.systemError());
}

void PrintAutomationError(const AutomationError& error) {
  PrintError(DescriptionWithCause(error), error.number());
}

std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    // Where char is signed, a UTF-8 byte would be negative and pass for a control character.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += '^';
      // Flipping this bit gives the caret letter: 0x1b becomes '[' and 0x7f becomes '?'.
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string FormatDate(Date date, bool iso) {
  CalendarTime time;
  if (!DateToCalendarTime(date, &time)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", time.year, time.month,
                time.day, iso ? 'T' : ' ', time.hour, time.minute, time.second);
  return text;
}

bool UtcSecondsToLocalDate(int64_t seconds, Date* date) {
  CalendarTime time;
  if (!platform::UtcToLocalTime(seconds, &time)) return false;
  const Date converted = CalendarTimeToDate(time);
  // 0.0 is taken as the failure value, so a moment that converts to exactly that date is refused
  // too.
  if (converted == 0.0) return false;  // out of range
  *date = converted;
  return true;
}

// The offset is found by reading the moment's UTC fields as if they were local time. For 13:05 at
// one hour ahead, UTC is 12:05; read as local it lies 3600 seconds earlier, which gives 60 minutes
// and "+01:00".
std::string FormatDateWithOffset(Date date) {
  CalendarTime time;
  if (!DateToCalendarTime(date, &time)) return "";
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  // Lets mktime decide whether summer time applies; it writes the answer back, and the UTC reading
  // below reuses it.
  local.tm_isdst = -1;
  std::time_t moment = std::mktime(&local);
  long offsetMinutes = 0;
  std::tm utc{};
  // When mktime or gmtime fails the offset stays 0 and the suffix is "+00:00".
  const std::tm* broken = moment != static_cast<std::time_t>(-1) ? std::gmtime(&moment) : nullptr;
  if (broken != nullptr) {
    utc = *broken;
    utc.tm_isdst = local.tm_isdst;  // so that mktime reads both the same way
    offsetMinutes = static_cast<long>(std::difftime(moment, std::mktime(&utc))) / 60;
  }
  char zone[8];
  // The sign is split off first so that the minutes carry none: -330 gives "-05:30".
  long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+',
                magnitude / 60 % 100, magnitude % 60);
  return FormatDate(date, true) + zone;
}

bool ProgressWanted(const CommandLine& line) {
  // An explicit choice overrides quiet, JSON and the terminal check.
  if (line.progress) return *line.progress;
  // JSON is for programs, which read standard error as messages.
  return !line.quiet && !line.json && platform::ErrorIsTerminal();
}

}  // namespace kolvane::cli
