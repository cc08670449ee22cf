// The self-extractor's two questions, asked on standard output and answered on standard
// input. End of input counts as Cancel.
#pragma once

#include <string>

namespace kolvane::sfx {

// Asks for the destination folder with `defaultFolder` as the answer an empty line takes.
// false when the user cancels.
bool AskDestination(const std::string& defaultFolder, std::string* folder);

// Asks whether to replace the different file that stands where `entryName` goes: y, n, A
// (all), N (none) or r (rename, *newName then read). End of input counts as N.
char AskReplace(const std::string& entryName, std::string* newName);

// Asks, without echo, for the password of the encrypted entry `entryName`. false on Cancel.
bool AskPassword(const std::string& entryName, std::string* password);

}  // namespace kolvane::sfx
